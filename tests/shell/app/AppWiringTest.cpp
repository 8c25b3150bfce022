// The application's shared objects at work: the coordinator exists with the menu-bar item,
// quitting by any road saves plug-in states and stops the engine, the item's symbol follows
// mute, and the screenshot hook runs each time the main window comes on screen.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/engine/EngineHarness.h"
#include "audio/plugins/PluginCatalog.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/plugins/TestPlugins.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/QuitOnSignals.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;
using namespace ambio::testing;

namespace {

// The application on a virtual 8-output interface, with its own user defaults.
class AppWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    Snapshot::overrideRequested(false);
    previous_ = platform::UserDefaults::setStandard(&defaults_);
    app_ = std::make_unique<AmbioApp>();
  }
  void TearDown() override {
    app_.reset();
    platform::UserDefaults::setStandard(previous_);
    Snapshot::overrideRequested(std::nullopt);
  }

  // A 5.1 layout on outputs 1-6 with the test gain in the centre's first slot.
  PluginSlot configureWithGainOnCentre() {
    SpeakerConfig config = test::layoutOnOutputs(QStringLiteral("test-out"), SpeakerLayout::s51);
    config.processSystemAudio = false;
    const auto component = installed(kGainUri);
    EXPECT_TRUE(component) << "the test LV2 bundles are not on LV2_PATH";
    const PluginSlot slot = component ? PluginCatalog::itemFor(*component).slot : PluginSlot{};
    config.settings[Speaker::C].plugins.push_back(slot);
    app_->speakers().setConfig(config);
    return slot;
  }

  // The slot's state as a store reading the saved keys sees it; none without the slot.
  std::optional<std::optional<QByteArray>> storedState(const QUuid& id) {
    SpeakerStore stored{defaults_};
    const auto& config = stored.config();
    if (!config) return std::nullopt;
    for (const PluginSlot& slot : config->settings.at(Speaker::C).plugins)
      if (slot.id == id) return slot.state;
    return std::nullopt;
  }

  ManualWorld world_{oneInterfaceRig(8)};
  platform::UserDefaults defaults_;
  platform::UserDefaults* previous_ = nullptr;
  std::unique_ptr<AmbioApp> app_;
};

// Runs the event loop until `road` ends it; fails the test after 5 s.
int runUntilQuit(const std::function<void()>& road) {
  QTimer::singleShot(0, road);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  watchdog.start(5000);
  return QApplication::exec();
}

}  // namespace

TEST_F(AppWiring, TheCoordinatorExistsWithTheMenuBarItemAndIsHandedToTheViews) {
  // No window yet: the menu-bar item already reads the mute state.
  const SharedObjects shared = app_->shared();
  EXPECT_EQ(shared.audio, &app_->audio());
  EXPECT_EQ(&app_->audio().speakers(), &app_->speakers());
}

TEST_F(AppWiring, QuittingByAnyRoadSavesPluginStatesAndStopsTheEngine) {
  QuitOnSignals::install();
  struct Road {
    const char* name;
    std::function<void(AmbioApp&)> quit;
  };
  const Road roads[] = {
      {"the menu command", [](AmbioApp& app) { app.quitAction()->trigger(); }},
      {"Ctrl+Q",
       [](AmbioApp& app) {
         app.showMainWindow();
         EXPECT_TRUE(QTest::qWaitForWindowActive(&app.mainWindow()));
         QTest::keyClick(&app.mainWindow(), Qt::Key_Q, Qt::ControlModifier);
       }},
      {"SIGTERM", [](AmbioApp&) { std::raise(SIGTERM); }},
      {"SIGINT", [](AmbioApp&) { std::raise(SIGINT); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    app_ = std::make_unique<AmbioApp>();
    app_->mainWindow();
    const PluginSlot slot = configureWithGainOnCentre();
    AudioSystem& audio = app_->audio();
    const PluginRack& rack = audio.rack();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rack.plugins().count(slot.id) && rack.loadingPlugins()->empty(); }, 5000));
    ASSERT_TRUE(audio.output().stats().running);
    const auto before = storedState(slot.id);
    ASSERT_TRUE(before);
    ASSERT_FALSE(*before) << "a fresh slot holds no state";

    EXPECT_EQ(runUntilQuit([&] { road.quit(*app_); }), 0);

    EXPECT_FALSE(audio.output().stats().running) << "the engine stopped";
    const auto saved = storedState(slot.id);
    ASSERT_TRUE(saved && *saved) << "the live state was copied into the slot and saved";
    EXPECT_EQ(**saved, audio.rack().plugins().at(slot.id)->savedState());
  }
}

TEST_F(AppWiring, TheMenuBarSymbolFollowsMuteWithTheWindowClosed) {
  EXPECT_EQ(app_->menuBarSymbol(), QStringLiteral("hifispeaker.2.fill"));
  app_->audio().setMuted(true);
  EXPECT_EQ(app_->menuBarSymbol(), QStringLiteral("speaker.slash.fill"));
  app_->audio().setMuted(false);
  EXPECT_EQ(app_->menuBarSymbol(), QStringLiteral("hifispeaker.2.fill"));

  // A later launch starts muted from the stored setting.
  app_->audio().setMuted(true);
  app_ = std::make_unique<AmbioApp>();
  EXPECT_EQ(app_->menuBarSymbol(), QStringLiteral("speaker.slash.fill"));
}

TEST_F(AppWiring, TheScreenshotHookRunsEachTimeTheWindowComesOnScreen) {
  struct Call {
    HandoffController* devices;
    SpeakerStore* speakers;
    AudioSystem* audio;
  };
  std::vector<Call> calls;
  app_->setSnapshotHook([&](HandoffController& d, SpeakerStore& s, AudioSystem& a) { calls.push_back({&d, &s, &a}); });
  app_->mainWindow();
  EXPECT_TRUE(calls.empty()) << "building the window is not showing it";

  app_->showMainWindow();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].devices, &app_->devices());
  EXPECT_EQ(calls[0].speakers, &app_->speakers());
  EXPECT_EQ(calls[0].audio, &app_->audio());

  app_->showMainWindow();
  EXPECT_EQ(calls.size(), 1u) << "raising a window already on screen";
  app_->mainWindow().hide();
  app_->showMainWindow();
  EXPECT_EQ(calls.size(), 2u) << "closed and opened again";
}
