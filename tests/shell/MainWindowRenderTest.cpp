#include <gtest/gtest.h>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/MainView.h"
#include "shell/UiTest.h"
#include "shell/console/HeaderBar.h"

using namespace ambio;
using platform::UserDefaults;
using uitest::colorNear;
using uitest::over;

namespace {

struct RenderFixture : ::testing::Test {
  UserDefaults defaults;
  UserDefaults* previous = nullptr;
  int workTop = 0;  // the work area's top edge, below the header bar
  void SetUp() override { previous = UserDefaults::setStandard(&defaults); }
  void TearDown() override { UserDefaults::setStandard(previous); }

  QImage render(SpeakerStore& store, const QString& file) {
    MainView view(SharedObjects{nullptr, &store, nullptr, nullptr});
    const QImage image = uitest::grab(view, {1280, 720});
    workTop = view.headerBar()->geometry().bottom() + 1 + 12;
    const QString path = uitest::saveArtifact(image, file);
    EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    return image;
  }
};

}  // namespace

TEST_F(RenderFixture, EmptySetupOnTheDarkBackground) {
  SpeakerStore store(defaults);
  const QImage image = render(store, QStringLiteral("main-window-empty.png"));
  ASSERT_EQ(image.size(), QSize(1280, 720));
  EXPECT_TRUE(colorNear(image.pixelColor(5, 5), Theme::bg));
  EXPECT_TRUE(colorNear(image.pixelColor(1275, 715), Theme::bg));
  // The placeholder panel fills the work area inside the 14-px margin.
  EXPECT_TRUE(colorNear(image.pixelColor(40, workTop + 26), Theme::panel));
  EXPECT_TRUE(colorNear(image.pixelColor(1240, workTop + 200), Theme::panel));
  EXPECT_TRUE(colorNear(image.pixelColor(640, 14), over(Theme::stroke, Theme::panel), 4));
}

TEST_F(RenderFixture, SevenOneFourConsole) {
  SpeakerStore store(defaults);
  SpeakerConfig config;
  config.deviceUID = QStringLiteral("virtual-12ch");
  config.layout = SpeakerLayout::s714;
  ASSERT_TRUE(store.setConfig(config));
  defaults.set(MainView::roomCollapsedKey, true);
  const QImage image = render(store, QStringLiteral("main-window-714.png"));
  ASSERT_EQ(image.size(), QSize(1280, 720));
  EXPECT_TRUE(colorNear(image.pixelColor(5, 5), Theme::bg));
  // The folded room tab: a panel 42 px wide at the leading edge of the work area.
  EXPECT_TRUE(colorNear(image.pixelColor(14 + 21, 600), Theme::panel));
  EXPECT_TRUE(colorNear(image.pixelColor(14 + 42 + 6, 600), Theme::bg));
  // The divider before the master strip's place, 20 px short of the work area's ends.
  EXPECT_TRUE(colorNear(image.pixelColor(1280 - 14 - 1, 360), over(Theme::stroke, Theme::bg)));
  EXPECT_TRUE(colorNear(image.pixelColor(1280 - 14 - 1, workTop + 10), Theme::bg));
  // Its accent symbol near the top.
  bool accent = false;
  for (int y = workTop + 4 + 12; y < workTop + 4 + 12 + 17; ++y)
    for (int x = 14; x < 14 + 42; ++x) accent = accent || colorNear(image.pixelColor(x, y), Theme::accent, 30);
  EXPECT_TRUE(accent);
}
