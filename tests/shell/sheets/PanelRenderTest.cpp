/*
 * Renders the menu-bar panel and the first-steps checklist to images and judges them mostly by
 * pixel colour at known places. A test puts the shared objects of PanelTest into the state it
 * needs, builds the widget from shared(), grabs it at its size hint and saves the picture as an
 * artifact. The checklist is shown and the event loop settled first, so that its rows and labels
 * have their final geometry when it is read.
 */
#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

#include "shell/app/MenuPanel.h"
#include "shell/sheets/SetupView.h"
#include "shell/sheets/PanelFixture.h"

using namespace ambio;
using namespace ambio::test;
using uitest::colorNear;

namespace {

class PanelRender : public PanelTest {};

// Whether some pixel of the rectangle is near the colour.
bool anyNear(const QImage& image, QRect area, const QColor& color, int tolerance = 20) {
  // QRect counts bottom() and right() as inside, so the loops include them: QRect(200, 10, 90, 30)
  // covers x 200 to 289 and y 10 to 39.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (colorNear(image.pixelColor(x, y), color, tolerance)) return true;
  return false;
}

}  // namespace

TEST_F(PanelRender, MenuPanelMutedWithDim) {
  configure(fiveOne());
  audio->setVolumeDb(-18.5);
  audio->setMuted(true);
  audio->setDim(true);
  MenuPanel panel(shared(), nullptr, {});
  const QImage image = uitest::grab(panel, panel.sizeHint());
  uitest::saveArtifact(image, QStringLiteral("menu-panel.png"));
  // The positions below are in the panel's own units, which match pixels when the image is exactly
  // as wide as the panel.
  ASSERT_EQ(image.width(), MenuPanel::panelWidth);
  EXPECT_TRUE(colorNear(image.pixelColor(4, 4), Theme::panel));
  // A hairline all round keeps the panel's edge apart from a dark desktop.
  const QColor edge = uitest::over(MenuPanel::edgeColor, Theme::panel);
  EXPECT_GT(edge.lightness() - Theme::panel.lightness(), 25);
  for (QPoint p : {QPoint(image.width() / 2, 0), QPoint(0, image.height() / 2),
                   QPoint(image.width() - 1, image.height() / 2), QPoint(image.width() / 2, image.height() - 1)})
    EXPECT_TRUE(colorNear(image.pixelColor(p), edge, 3)) << p.x() << "," << p.y();
  EXPECT_TRUE(anyNear(image, QRect(200, 10, 90, 30), Theme::danger)) << "the muted readout";
  QWidget* dim = panel.dimButton();
  EXPECT_TRUE(anyNear(image, QRect(dim->mapTo(&panel, QPoint(0, 0)), dim->size()), Theme::warn, 3))
      << "DIM lit";
}

TEST_F(PanelRender, ChecklistHalfDone) {
  configure(fiveOne());
  loginService->current = platform::LoginItemService::Status::enabled;
  SetupView view(shared(), false, 5);
  view.show();
  settle();
  const QImage image = uitest::grab(view, view.sizeHint());
  uitest::saveArtifact(image, QStringLiteral("setup-checklist.png"));
  EXPECT_EQ(image.width(), SetupView::sheetWidth);
  EXPECT_TRUE(colorNear(image.pixelColor(4, 4), Theme::panel));
  // The first row is done: its indicator is green.
  const QRect first = view.row(0)->geometry();
  // The strip starts 12 in from the row's left edge and leaves out 12 at the top and at the
  // bottom, hence height - 24.
  EXPECT_TRUE(anyNear(image, QRect(first.left() + 12, first.top() + 12, 26, first.height() - 24), Theme::ok, 3));
}

namespace {

// The lowest row of the area holding a pixel that stands out from the panel: the baseline of a
// text without descenders.
int lowestInk(const QImage& image, QRect area) {
  // Stays -1 when nothing in the area stands out.
  int lowest = -1;
  // Clipped to the image, since pixelColor() has no valid answer outside it.
  area &= image.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.lightness() - Theme::panel.lightness()) > 60) lowest = y;
    }
  return lowest;
}

}  // namespace

TEST_F(PanelRender, ChecklistHeaderSitsOnOneBaseline) {
  SetupView view(shared(), false, 5);
  view.show();
  settle();
  const QImage image = uitest::grab(view, view.sizeHint());
  uitest::saveArtifact(image, QStringLiteral("setup-checklist-header.png"));
  const QLabel* title = view.titleLabel();
  const QLabel* counter = view.counter();
  ASSERT_TRUE(counter->text().endsWith(QStringLiteral(" listos")));  // no descenders
  // "Primeros pasos" descends below its baseline at the p's: read it at the capital P.
  const QRect titleRect(title->mapTo(&view, QPoint(0, 0)), title->size());
  const int pWidth = QFontMetrics(title->font()).horizontalAdvance(QStringLiteral("P"));
  const int titleBaseline = lowestInk(image, QRect(titleRect.topLeft(), QSize(pWidth, titleRect.height())));
  const int counterBaseline = lowestInk(image, QRect(counter->mapTo(&view, QPoint(0, 0)), counter->size()));
  ASSERT_GT(titleBaseline, 0);
  // An area without ink gives -1, which is never within 1 of a title baseline above 0, so a blank
  // counter fails here too.
  EXPECT_NEAR(counterBaseline, titleBaseline, 1);
}

TEST_F(PanelRender, ChecklistWithTheCaptureRefused) {
  world->setCapturePermission(hw::CapturePermission::denied);
  configure(fiveOne(QStringLiteral("other-8")));
  // The empty block returns once the work queued ahead of it has run, so statusTick() sees the
  // outcome of the refused capture.
  audio->output().captureQueue().sync([] {});
  audio->statusTick();
  SetupView view(shared(), false, 5);
  view.show();
  settle();
  const QImage image = uitest::grab(view, view.sizeHint());
  uitest::saveArtifact(image, QStringLiteral("setup-checklist-capture-failed.png"));
  EXPECT_EQ(view.row(3)->shownActions(),
            (std::vector{SetupChecklist::Action::openPrivacy, SetupChecklist::Action::retry}));
}
