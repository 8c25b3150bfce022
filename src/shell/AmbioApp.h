#pragma once
// The application: it creates and owns the shared model objects for the life of the process,
// the main window (titled "Tessaro Ambio", at least 1280 × 720) with its menu commands, and
// the menu-bar item (a tray icon where the desktop has one).
//
// The speaker store is created at once; the others when first needed.
#include <QObject>
#include <memory>

#include "shell/SharedObjects.h"

class QAction;
class QMainWindow;
class QSystemTrayIcon;

namespace ambio {

class MainView;

class AmbioApp : public QObject {
  Q_OBJECT
 public:
  explicit AmbioApp(QObject* parent = nullptr);
  ~AmbioApp() override;

  SpeakerStore& speakers() { return *speakers_; }
  HandoffController& devices();
  LoginItem& login();
  Updates& updates();
  SharedObjects shared();

  // The main window, created on first use; showing it brings it to the front.
  QMainWindow& mainWindow();
  void showMainWindow();

  QAction* aboutAction() const { return about_; }
  QAction* checkForUpdatesAction() const { return checkForUpdates_; }
  QSystemTrayIcon* trayIcon() const { return tray_; }

  static const QString windowTitle;

 private:
  void buildMainWindow();
  void buildCommands();
  void buildMenuBarItem();

  std::unique_ptr<SpeakerStore> speakers_;
  std::unique_ptr<HandoffController> devices_;
  std::unique_ptr<LoginItem> login_;
  std::unique_ptr<Updates> updates_;
  std::unique_ptr<QMainWindow> window_;
  MainView* mainView_ = nullptr;
  QAction* about_ = nullptr;
  QAction* checkForUpdates_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
};

}  // namespace ambio
