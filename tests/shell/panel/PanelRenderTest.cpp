/*
 * Draws the menu panel and the setup checklist in chosen audio states and checks sampled pixels,
 * sizes and offered actions. Each test puts the fixture's state in place before it constructs the
 * widget, then grabs the widget at its size hint. The picture is saved ahead of the checks, so a
 * failing run still leaves one to look at.
 */
#include <QAbstractButton>
#include <gtest/gtest.h>

#include "shell/app/MenuPanel.h"
#include "shell/sheets/SetupView.h"
#include "shell/panel/PanelFixture.h"

using namespace ambio;
using namespace ambio::test;
using uitest::colorNear;

namespace {

class PanelRender : public PanelTest {};

// Whether some pixel of the rectangle is near the colour.
bool anyNear(const QImage& image, QRect area, const QColor& color, int tolerance = 20) {
  // Both bounds are inclusive because QRect's bottom() and right() are the last pixels inside:
  // QRect(200, 10, 90, 30) covers x 200 to 289 and y 10 to 39. An empty rectangle gives false.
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
  ASSERT_EQ(image.width(), MenuPanel::panelWidth);
  EXPECT_TRUE(colorNear(image.pixelColor(4, 4), Theme::panel));
  EXPECT_TRUE(anyNear(image, QRect(200, 10, 90, 30), Theme::danger)) << "the muted readout";
  QWidget* dim = panel.dimButton();
  // The button's origin is mapped into the panel's coordinates, which are those of the image. The
  // tolerance of 3, against the default 20, accepts little but the lit colour itself.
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
  EXPECT_TRUE(anyNear(image, QRect(first.left() + 12, first.top() + 12, 26, first.height() - 24), Theme::ok, 3));
}

TEST_F(PanelRender, ChecklistWithTheCaptureRefused) {
  world->setCapturePermission(hw::CapturePermission::denied);
  configure(fiveOne(QStringLiteral("other-8")));
  // The empty job makes the test wait its turn on the capture queue before the status is read.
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
