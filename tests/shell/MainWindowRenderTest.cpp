#include <gtest/gtest.h>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/MainView.h"
#include "shell/UiTest.h"
#include "shell/console/ChannelStripView.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/MapPanel.h"
#include "shell/console/MasterStripView.h"
#include "support/EventLoop.h"
#include "console/MainWindowFixture.h"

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

namespace {

// The built-in studio's interface in 7.1.4, with the room panel open.
class HarnessLayout : public console_test::MainWindowFixture {
 protected:
  HarnessLayout() : MainWindowFixture(platform::hw::Rig::defaultRig()) {}
};

// Where the console's parts lie in the view: each strip whole, and as far as it is shown.
struct ConsoleFrames {
  QRect room, master;
  std::vector<QRect> strips, shown;
};

QRect frameIn(const QWidget& view, const QWidget& w) { return {w.mapTo(&view, QPoint(0, 0)), w.size()}; }

ConsoleFrames framesOf(const MainView& view) {
  ConsoleFrames f{.room = frameIn(view, *view.mapPanel()), .master = frameIn(view, *view.masterStrip())};
  for (const ChannelStripView* strip : view.strips()) {
    f.strips.push_back(frameIn(view, *strip));
    // The row's holder cuts it: the scroll view's viewport, or the clip that stands for it.
    f.shown.push_back(f.strips.back() & frameIn(view, *strip->parentWidget()->parentWidget()));
  }
  return f;
}

}  // namespace

// The screenshot harness lays the strips out without scrolling; at any width it must show what a
// window of that width shows before any scrolling, with no strip squeezed or drawn over another.
TEST_F(HarnessLayout, TheHarnessShowsTheConsoleAsAWindowOfItsWidthDoes) {
  const std::optional<AudioDevice> interface = studio();
  ASSERT_TRUE(interface);
  ASSERT_TRUE(store.setConfig(SpeakerConfig::suggested(*interface, SpeakerLayout::s714)));
  test::settle();
  for (const int width : {1820, 1400, 1280, 1100}) {
    SCOPED_TRACE(width);
    MainView window(SharedObjects{&devices, &store, audio.get(), nullptr});
    MainView harness(SharedObjects{&devices, &store, audio.get(), nullptr});
    harness.setScrollStrips(false);
    for (MainView* view : {&window, &harness}) {
      view->setFixedSize(width, 820);  // as the harness sizes its window, below the console's minimum too
      view->show();                    // laid out as a window on screen is, which an unshown grab is not
    }
    test::settle();
    ASSERT_EQ(harness.width(), width);
    uitest::saveArtifact(uitest::grab(harness, {width, 820}), QStringLiteral("main-window-harness-%1.png").arg(width));
    const ConsoleFrames w = framesOf(window), h = framesOf(harness);
    ASSERT_EQ(h.strips.size(), 12u);

    for (std::size_t i = 0; i < h.strips.size(); ++i) {
      EXPECT_EQ(h.strips[i].width(), ChannelStripView::stripWidth) << i;
      if (i > 0) EXPECT_EQ(h.strips[i].left(), h.strips[i - 1].right() + 1 + 8) << i;
      if (!h.shown[i].isEmpty()) {
        EXPECT_GT(h.shown[i].left(), h.room.right()) << i;
        // Short of the divider and its spacing on both sides.
        EXPECT_LT(h.shown[i].right() + 8 + 1 + 8, h.master.left()) << i;
      }
      EXPECT_EQ(h.strips[i].left(), w.strips[i].left()) << i;
      EXPECT_EQ(h.shown[i].width(), w.shown[i].width()) << i;
    }
    EXPECT_EQ(h.master, QRect(width - 14 - MasterStripView::stripWidth, h.master.top(), MasterStripView::stripWidth,
                              h.master.height()));
    EXPECT_EQ(h.master.left(), w.master.left());
    EXPECT_EQ(h.room, w.room);
    // 7.1.4 beside the open room panel fits the default width exactly.
    if (width == 1820) EXPECT_EQ(h.shown, h.strips);
  }
}
