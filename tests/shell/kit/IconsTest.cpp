/*
 * Checks an icon set at two levels: vector paths looked up by symbol name, and pixmaps rendered
 * from a name, a size and a colour. The first test walks a list of names and tests the bounds of
 * each path; the others render to an image and read alpha at chosen pixels, since alpha alone
 * tells ink from a hole or an empty picture.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "shell/kit/Icons.h"

using namespace ambio;

// Every symbol the interface names exists and stays inside its 24-unit box.
TEST(Icons, EveryNamedSymbolIsDrawnInsideItsBox) {
  const char* names[] = {"sidebar.left", "hifispeaker.and.homepod", "hifispeaker.2.fill",
                         "speaker.slash.fill", "speaker.slash", "speaker.wave.2.fill",
                         "speaker.wave.3", "play.fill", "stop.fill", "chevron.down", "checkmark",
                         "checkmark.circle.fill", "checkmark.seal", "checklist",
                         "exclamationmark.triangle", "exclamationmark.triangle.fill",
                         "arrow.right", "mic", "mic.fill", "waveform", "waveform.and.mic",
                         "dial.medium", "dial.medium.fill", "slider.horizontal.3", "person.fill",
                         "power", "target", "plus", "xmark", "xmark.circle.fill", "circle"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // ASSERT ends the whole test at the first unknown name, so the path checks below run on known
    // symbols; the trace names the one that failed.
    ASSERT_TRUE(Icons::has(name));
    const QRectF bounds = Icons::path(name).boundingRect();
    EXPECT_FALSE(bounds.isEmpty());
    EXPECT_TRUE(QRectF(0, 0, 24, 24).contains(bounds)) << bounds.x() << "," << bounds.y() << " "
                                                        << bounds.width() << "x" << bounds.height();
  }
}

TEST(Icons, KnockedOutMarksLeaveHoles) {
  // The check of a filled circle is cut out of it, not painted over it.
  const QImage image = Icons::pixmap("checkmark.circle.fill", 48, Qt::white).toImage();
  // At 48 px one unit of the 24-unit box covers two pixels, so pixel (24, 8) is the point (12, 4).
  EXPECT_EQ(qAlpha(image.pixel(24, 8)), 255);         // the disc
  EXPECT_EQ(qAlpha(image.pixel(21, 32)), 0);          // on the check's stroke
  const QImage cross = Icons::pixmap("xmark.circle.fill", 48, Qt::white).toImage();
  EXPECT_EQ(qAlpha(cross.pixel(24, 8)), 255);
  EXPECT_EQ(qAlpha(cross.pixel(24, 24)), 0);          // where the cross's strokes meet
}

TEST(Icons, UnknownNameDrawsNothing) {
  EXPECT_FALSE(Icons::has("no.such.symbol"));
  const QImage image = Icons::pixmap("no.such.symbol", 16, Qt::white).toImage();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}
