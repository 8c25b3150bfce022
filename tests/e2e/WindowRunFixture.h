#pragma once
// The application as it starts (the same objects and wiring as app/main.cpp) on the simulated
// 5.1 room of calibration-51.json, whose measurement microphone is a USB device on its own
// drifting clock with its own latency. The virtual hardware runs by hand on a manual clock, as
// fast as the machine allows; the test plays the user through the widgets of the window.
#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <functional>
#include <memory>

#include "RoomRunFixture.h"
#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/MainView.h"
#include "shell/UiTest.h"
#include "shell/app/AmbioApp.h"
#include "wizard/CalibrationView.h"

namespace ambio::test {

class WindowRun : public ::testing::Test {
 protected:
  // `room`: the simulated room; `config`: the configuration the user has before calibrating.
  void launch(hw::Rig room, const SpeakerConfig& config) {
    uitest::installLook();
    Snapshot::overrideRequested(false);
    previous_ = platform::UserDefaults::setStandard(&defaults);
    // A returning user: the first-steps checklist does not open over the window.
    defaults.set(MainView::setupShownKey, true);
    world = installByHand(std::move(room));
    app = std::make_unique<AmbioApp>();
    CalibrationView::installIn(*app);
    app->speakers().setConfig(config);
    app->mainWindow().resize(1820, 820);
    app->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->mainWindow()));
  }

  void TearDown() override {
    app.reset();
    world.reset();
    hw::World::setCurrent(nullptr);
    Clock::reset();
    platform::UserDefaults::setStandard(previous_);
    Snapshot::overrideRequested(std::nullopt);
  }

  MainView& mainView() const { return *qobject_cast<MainView*>(app->mainWindow().centralWidget()); }
  CalibrationView* wizard() const { return qobject_cast<CalibrationView*>(mainView().calibrationSheet()); }

  // Runs the hardware 20 ms of room time a step, each step followed by the event loop settling
  // (HandRun.h: the room waits for the engine's background work), until `done` holds; false
  // after `realSeconds` of real time.
  bool pumpUntil(const std::function<bool()>& done, double realSeconds = 120) {
    return stepUntil(*world, done, realSeconds, Clock::fromMilliseconds(20));
  }

  // The button a user sees under `root` with exactly this text; null when none is shown.
  static QAbstractButton* shownButton(const QWidget* root, const QString& text) {
    if (!root) return nullptr;
    for (auto* button : root->findChildren<QAbstractButton*>())
      if (button->text() == text && button->isVisible()) return button;
    return nullptr;
  }
  // The first shown widget of type T under `root` that `match` accepts.
  template <class T>
  static T* shown(const QWidget* root, const std::function<bool(T&)>& match = {}) {
    if (!root) return nullptr;
    for (auto* w : root->findChildren<T*>())
      if (w->isVisible() && (!match || match(*w))) return w;
    return nullptr;
  }

  // Waits until the wizard shows an enabled button with this text, then clicks it; false when
  // it never came.
  bool clickWhenShown(const QString& text, double realSeconds = 120) {
    QAbstractButton* button = nullptr;
    if (!pumpUntil(
            [&] {
              button = shownButton(wizard(), text);
              return button && button->isEnabled();
            },
            realSeconds))
      return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
  }

  // The wizard's picture, kept with the build's artefacts.
  void savePicture(const QString& name) {
    QCoreApplication::processEvents();
    uitest::saveArtifact(wizard()->grab().toImage(), name);
  }

  platform::UserDefaults defaults;
  std::shared_ptr<hw::World> world;
  std::unique_ptr<AmbioApp> app;

 private:
  platform::UserDefaults* previous_ = nullptr;
};

}  // namespace ambio::test
