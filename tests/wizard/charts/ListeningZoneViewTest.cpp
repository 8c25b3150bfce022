/*
 * Tests the plan widget in two ways: whether its animation is running as the window and the
 * current point change, and what it paints at a given time. The painting tests call draw() with an
 * explicit time on an image, so they need neither a window nor a timer and the same time can be
 * drawn twice. The last test compares such images with the area the widget says its pulse covers.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "calibration/microphone/MicPattern.h"
#include "shell/UiTest.h"
#include "support/EventLoop.h"
#include "wizard/charts/ListeningZoneGeometry.h"
#include "wizard/charts/ListeningZoneView.h"

namespace ambio::test {
namespace {

std::vector<MicPattern::Point> firstPoints(int n) {
  const auto span = MicPattern::first(n);
  return {span.begin(), span.end()};
}

QImage drawAt(const ListeningZoneView& view, int w, int h, double t) {
  QImage image(w, h, QImage::Format_ARGB32);
  // The image must be filled first, as a new QImage holds undefined pixels and the tests compare
  // whole images.
  image.fill(Qt::black);
  QPainter p(&image);
  view.draw(p, w, h, t);
  return image;
}

TEST(ListeningZoneView, ThePulseRunsOnlyWhileAPointIsCurrentAndThePlanIsVisible) {
  QWidget window;
  auto* view = new ListeningZoneView(false, &window);
  view->resize(440, 470);
  view->setPoints(firstPoints(5));
  EXPECT_FALSE(view->animating());
  // The animation needs a current point and a visible plan; the steps below take away one
  // condition at a time.
  view->setCurrent(2);
  EXPECT_FALSE(view->animating()) << "not on screen";
  window.show();
  settle();
  EXPECT_TRUE(view->animating());
  window.hide();
  EXPECT_FALSE(view->animating());
  window.show();
  view->setCurrent(std::nullopt);
  EXPECT_FALSE(view->animating());
  EXPECT_EQ(view->accessibleName(), QStringLiteral("Plano de la zona de escucha con 5 puntos de medición"));
}

TEST(ListeningZoneView, TheClockDrivesTheRingAroundTheCurrentDotOnly) {
  ListeningZoneView view(false);
  view.setPoints(firstPoints(5));
  view.setDone({1});
  const auto frame = ListeningZoneGeometry::frame(440, 470, false);
  // Point 2 lies 0.35 to the left of the centre, so p2 is its centre in pixels.
  const QPointF p2 = frame.at(-0.35, 0);
  // Half a period in, the ring is 1.8 r = 23.4 from point 2's centre.
  const QPointF probe(p2.x(), p2.y() - 23.4);

  const QImage idle0 = drawAt(view, 440, 470, 0), idle1 = drawAt(view, 440, 470, 0.7);
  EXPECT_EQ(idle0, idle1) << "nothing moves without a current point";

  view.setCurrent(2);
  const QImage start = drawAt(view, 440, 470, 0), half = drawAt(view, 440, 470, 0.7);
  EXPECT_NE(start, half);
  // At the start the ring has the dot's radius of 13 and does not reach the probe, so the gain in
  // green comes from the ring passing over it.
  EXPECT_GT(uitest::pixel(half, probe.x(), probe.y()).green(), uitest::pixel(start, probe.x(), probe.y()).green());
  // 0.35 + 2 × 1.4 is the same moment two periods later.
  EXPECT_EQ(drawAt(view, 440, 470, 0.35 + 1.4 * 2), drawAt(view, 440, 470, 0.35)) << "one pulse every 1.4 s";
  // The current dot is filled with the accent.
  EXPECT_TRUE(uitest::colorNear(uitest::pixel(start, p2.x() + 5, p2.y() + 5), Theme::accent, 12));
}

TEST(ListeningZoneView, AFrameRepaintsEverythingThePulseMovesAndNoMore) {
  struct Case {
    bool compact;
    int w, h;
  };
  for (const Case c : {Case{false, 440, 470}, Case{true, 300, 210}}) {
    ListeningZoneView view(c.compact);
    view.resize(c.w, c.h);
    view.setPoints(firstPoints(9));
    EXPECT_TRUE(view.pulseArea().isEmpty()) << "nothing pulses";
    for (const int current : {1, 2, 5, 9}) {
      SCOPED_TRACE(testing::Message() << (c.compact ? "compact" : "full") << ", point " << current);
      view.setCurrent(current);
      const QRect area = view.pulseArea();
      ASSERT_FALSE(area.isEmpty());
      // The limit is 25850 square pixels for the full plan and 7875 for the compact one, so
      // returning the whole widget would fail.
      EXPECT_LT(area.width() * area.height(), c.w * c.h / 8) << "a small part of the plan";
      const QImage first = drawAt(view, c.w, c.h, 0);
      // Fourteen frames, from 0.05 s to 1.35 s, cover small and large rings.
      for (double t = 0.05; t < ListeningZoneGeometry::pulsePeriod; t += 0.1) {
        const QImage frame = drawAt(view, c.w, c.h, t);
        // Pixels outside the area must equal those of the first frame at each sampled time, hence
        // they also agree between any two of these frames. If one differed, a partial repaint
        // would leave a stale trace there.
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x)
            if (frame.pixel(x, y) != first.pixel(x, y)) {
              ASSERT_TRUE(area.contains(x, y)) << x << ", " << y << " at " << t;
            }
      }
    }
    // A number without a point in the pattern is accepted and gives an empty area.
    view.setCurrent(42);
    EXPECT_TRUE(view.pulseArea().isEmpty()) << "no such point";
  }
}

}  // namespace
}  // namespace ambio::test
