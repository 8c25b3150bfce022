/*
 * Builds the whole application on a private set of user defaults and checks its window, its
 * commands, and what screenshot mode changes. Each test installs its defaults, and any screenshot
 * override, before constructing the app. It puts the previous ones back only after the app is
 * destroyed, because both are process-wide and would otherwise reach later tests.
 */
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/plugins/PluginCatalogReader.h"
#include "audio/Snapshot.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/About.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/Updates.h"
#include "shell/MainView.h"
#include "shell/UiTest.h"

using namespace ambio;
using platform::UserDefaults;

TEST(AmbioApp, MainWindowAndItsCommands) {
  UserDefaults defaults;
  UserDefaults* previous = UserDefaults::setStandard(&defaults);
  {
    // The inner block destroys the app while its defaults are still installed; they are swapped
    // back only after it.
    AmbioApp app;
    QMainWindow& window = app.mainWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessaro Ambio"));
    EXPECT_EQ(window.objectName(), QStringLiteral("main"));
    ASSERT_NE(qobject_cast<MainView*>(window.centralWidget()), nullptr);
    const SharedObjects shared = app.shared();
    EXPECT_EQ(shared.speakers, &app.speakers());
    EXPECT_EQ(shared.devices, &app.devices());
    EXPECT_EQ(shared.login, &app.login());
    EXPECT_EQ(window.centralWidget()->minimumSize(), QSize(1280, 720));

    EXPECT_EQ(app.aboutAction()->text(), QStringLiteral("Acerca de Tessaro Ambio"));
    EXPECT_TRUE(app.aboutAction()->isEnabled());
    EXPECT_EQ(app.checkForUpdatesAction()->text(), QStringLiteral("Buscar actualizaciones…"));
    EXPECT_FALSE(app.checkForUpdatesAction()->isEnabled());  // the bundle declares no feed

    app.aboutAction()->trigger();
    ASSERT_NE(About::panel(), nullptr);
    EXPECT_TRUE(About::panel()->isVisible());
    // The panel outlives the trigger, so it is deleted here rather than left open for later tests.
    delete About::panel();

    // The offscreen desktop has no tray: the window is the way in and closing it quits.
    if (!app.trayIcon()) {
      EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    }
  }
  UserDefaults::setStandard(previous);
}

TEST(AmbioApp, TheUpdateHolderKnowsScreenshotMode) {
  UserDefaults defaults;
  UserDefaults* previous = UserDefaults::setStandard(&defaults);
  for (const bool screenshot : {false, true}) {
    Snapshot::overrideRequested(screenshot);
    AmbioApp app;
    EXPECT_EQ(app.updates().screenshotMode(), screenshot);
  }
  // An empty optional removes the override; false would keep forcing the mode off.
  Snapshot::overrideRequested(std::nullopt);
  UserDefaults::setStandard(previous);
}

TEST(AmbioApp, ReadsTheInstalledEffectsFromTheStartButNotForAPicture) {
  UserDefaults defaults;
  UserDefaults* previous = UserDefaults::setStandard(&defaults);
  // The reader is shared by the whole process, so a read begun by an earlier test's app may still
  // be running here.
  PluginCatalogReader& reader = PluginCatalogReader::shared();
  // Reading every installed description takes a while where many sets are installed.
  const auto settled = [&] { return QTest::qWaitFor([&] { return !reader.reading(); }, 60000); };
  for (const bool screenshot : {true, false}) {
    SCOPED_TRACE(screenshot ? "picture" : "application");
    // Without this wait, a leftover read would make the picture turn see reading() as true.
    ASSERT_TRUE(settled());
    Snapshot::overrideRequested(screenshot);
    AmbioApp app;
    // Checked straight after construction, before the test runs the event loop again.
    EXPECT_EQ(reader.reading(), !screenshot);
  }
  ASSERT_TRUE(settled());
  EXPECT_TRUE(reader.hasRead());
  Snapshot::overrideRequested(std::nullopt);
  UserDefaults::setStandard(previous);
}
