#pragma once
// The application: it creates and owns the shared model objects for the life of the process,
// the main window (titled "Tessaro Ambio", at least 1280 × 720) with its menu commands, and
// the menu-bar item (a tray icon where the desktop has one).
//
// The speaker store is created at once; the others when first needed. The menu-bar item shows
// the mute state, so the audio coordinator exists from the start. The installed effects are
// read in the background from the start on, for the plug-in picker. Quitting (the menu command,
// Ctrl+Q, SIGINT/SIGTERM, closing the last window without a tray) ends the event loop; the
// coordinator's about-to-quit handler then saves plug-in states and stops the engine.
// While a write of the settings fails, the change it carried is tried again every few seconds
// (DefaultsRetry); main() tries once more after the event loop ends (SettingsAtQuit).
#include <QObject>
#include <functional>
#include <QPointer>
#include <memory>

#include "shell/SharedObjects.h"

class QAction;
class QDialog;
class QMainWindow;
class QSystemTrayIcon;

namespace ambio {

namespace platform {
class DefaultsRetry;
}
class MainView;
class MenuPanel;

class AmbioApp : public QObject {
  Q_OBJECT
 public:
  explicit AmbioApp(QObject* parent = nullptr);
  ~AmbioApp() override;

  SpeakerStore& speakers() { return *speakers_; }
  AudioSystem& audio();
  HandoffController& devices();
  LoginItem& login();
  Updates& updates();
  SharedObjects shared();

  // The main window, created on first use; showing it brings it to the front, out of the dock
  // when minimised (as far as the desktop lets a program: docs/platform.md).
  QMainWindow& mainWindow();
  void showMainWindow();
  // The panel of the menu-bar item, as a popup under the item; the tray click opens it.
  void showMenuPanel();
  MenuPanel* menuPanel() const;

  QAction* aboutAction() const { return about_; }
  QAction* checkForUpdatesAction() const { return checkForUpdates_; }
  QAction* quitAction() const { return quit_; }
  QSystemTrayIcon* trayIcon() const { return tray_; }
  // The symbol of the menu-bar item: it follows the mute state, tray or not.
  QString menuBarSymbol() const;

  // Runs each time the main window comes on screen; the screenshot harness unless a test
  // puts something else here.
  using SnapshotHook = std::function<void(HandoffController&, SpeakerStore&, AudioSystem&)>;
  void setSnapshotHook(SnapshotHook hook) { snapshotHook_ = std::move(hook); }

  // How the main window builds the calibration sheet; set before the window is built.
  using CalibrationSheetFactory = std::function<QDialog*(SharedObjects, QWidget* parent)>;
  void setCalibrationSheetFactory(CalibrationSheetFactory factory);

  static const QString windowTitle;

 private:
  void buildMainWindow();
  void buildCommands();
  void buildMenuBarItem();
  void followMute();
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Declared so that everything that holds the store (or any shared object) goes first.
  std::unique_ptr<SpeakerStore> speakers_;
  std::unique_ptr<platform::DefaultsRetry> settingsRetry_;
  std::unique_ptr<HandoffController> devices_;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<LoginItem> login_;
  std::unique_ptr<Updates> updates_;
  std::unique_ptr<QMainWindow> window_;
  MainView* mainView_ = nullptr;
  QAction* about_ = nullptr;
  QAction* checkForUpdates_ = nullptr;
  QAction* quit_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  SnapshotHook snapshotHook_;
  CalibrationSheetFactory calibrationFactory_;
  QPointer<MenuPanel> menuPanel_;
};

}  // namespace ambio
