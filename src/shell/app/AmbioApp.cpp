/*
 * Ties the shared objects, the main window and the menu-bar item together. The constructor sets up
 * the tray item, which brings the audio coordinator to life; the other accessors build their
 * object on first call and return the same one from then on. A tray click opens the menu panel,
 * whose callbacks lead to the main window or to quitting. Building that window hands the shared
 * objects to the main view, adds the menu commands and installs the event filter that runs the
 * snapshot hook at each show.
 */
#include "shell/app/AmbioApp.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <algorithm>

#include "audio/AudioSystem.h"
#include "audio/devices/HandoffController.h"
#include "audio/plugins/PluginCatalogReader.h"
#include "audio/Snapshot.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/DefaultsRetry.h"
#include "shell/app/About.h"
#include "shell/kit/Brand.h"
#include "shell/app/BundleInfo.h"
#include "shell/kit/Icons.h"
#include "shell/app/LoginItem.h"
#include "shell/MainView.h"
#include "shell/app/SnapshotHarness.h"
#include "shell/app/MenuPanel.h"
#include "shell/kit/Theme.h"
#include "shell/app/TraySymbol.h"
#include "shell/app/Updates.h"

namespace ambio {

const QString AmbioApp::windowTitle = QStringLiteral("Tessaro Ambio");

// The members are initialised in declaration order, so the store exists before the retry helper
// asks for its defaults, and before the body below builds the audio coordinator on it.
AmbioApp::AmbioApp(QObject* parent)
    : QObject(parent),
      speakers_(std::make_unique<SpeakerStore>()),
      settingsRetry_(std::make_unique<platform::DefaultsRetry>(speakers_->defaults())),
      snapshotHook_([](HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio) {
        Snapshot::runIfRequested(devices, speakers, audio);
      }) {
  buildMenuBarItem();
  // Reading the installed effects takes seconds with a large set: begun now, the plug-in picker
  // has them by the time the user opens it. A picture never opens the picker.
  if (!Snapshot::requested()) PluginCatalogReader::shared().refresh();
}

// Defaulted here, where the owned types are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
AmbioApp::~AmbioApp() = default;

AudioSystem& AmbioApp::audio() {
  if (!audio_) audio_ = std::make_unique<AudioSystem>(*speakers_);
  return *audio_;
}

HandoffController& AmbioApp::devices() {
  if (!devices_) devices_ = std::make_unique<HandoffController>();
  return *devices_;
}

LoginItem& AmbioApp::login() {
  if (!login_) login_ = std::make_unique<LoginItem>();
  return *login_;
}

Updates& AmbioApp::updates() {
  // Screenshot mode never has a controller.
  if (!updates_) updates_ = std::make_unique<Updates>(BundleInfo::load(), Snapshot::requested());
  return *updates_;
}

// Builds whichever of the objects don't exist yet. Creating the login item also registers an
// enabled autostart entry again, so the first window or menu panel has that side effect. The
// pointers stay owned by this class.
SharedObjects AmbioApp::shared() { return SharedObjects{&devices(), speakers_.get(), &audio(), &login()}; }

QMainWindow& AmbioApp::mainWindow() {
  if (!window_) buildMainWindow();
  return *window_;
}

void AmbioApp::showMainWindow() {
  QMainWindow& window = mainWindow();
  // Clears only the minimised bit, so a window that was maximised before comes back maximised.
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void AmbioApp::buildMainWindow() {
  window_ = std::make_unique<QMainWindow>();
  window_->setObjectName(QStringLiteral("main"));
  window_->setWindowTitle(windowTitle);
  QPalette pal = window_->palette();
  pal.setColor(QPalette::Window, Theme::bg);
  window_->setPalette(pal);
  mainView_ = new MainView(shared());
  mainView_->setCalibrationSheetFactory(calibrationFactory_);
  mainView_->setMinimumSize(1280, 720);
  // The window takes ownership of the view here; mainView_ is only a plain pointer into it.
  window_->setCentralWidget(mainView_);
  window_->installEventFilter(this);
  buildCommands();
}

// Keeps a copy for a window built later and also passes it to a view that already exists, so the
// call works in either order.
void AmbioApp::setCalibrationSheetFactory(CalibrationSheetFactory factory) {
  calibrationFactory_ = std::move(factory);
  if (mainView_) mainView_->setCalibrationSheetFactory(calibrationFactory_);
}

// The filter sees the event before the window handles it, and passes it on in every case.
// Spontaneous show events come from the window system and are left out; an empty hook is skipped.
bool AmbioApp::eventFilter(QObject* watched, QEvent* event) {
  // Every time the window comes on screen (not when the desktop merely restores it).
  if (watched == window_.get() && event->type() == QEvent::Show && !event->spontaneous() && snapshotHook_)
    snapshotHook_(devices(), *speakers_, audio());
  return QObject::eventFilter(watched, event);
}

void AmbioApp::buildCommands() {
  QMenu* app = window_->menuBar()->addMenu(Brand::name);
  about_ = app->addAction(QStringLiteral("Acerca de ") + Brand::name);
  connect(about_, &QAction::triggered, this, [] { About::show(); });
  checkForUpdates_ = app->addAction(QStringLiteral("Buscar actualizaciones…"));
  // Null when updates are unavailable, as in screenshot mode; the command then stays visible but
  // disabled. This is asked once, when the window is built. The controller is also the
  // connection's context, so the connection ends with it.
  UpdateController* controller = updates().controller();
  checkForUpdates_->setEnabled(controller != nullptr);
  if (controller) {
    connect(checkForUpdates_, &QAction::triggered, controller,
            [controller] { controller->checkForUpdates(nullptr); });
  }
  app->addSeparator();
  quit_ = app->addAction(QStringLiteral("Salir de ") + Brand::name);
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit_->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit_, &QAction::triggered, qApp, &QCoreApplication::quit);
}

// Tests audio_ directly instead of calling audio(): a const query must not build the coordinator,
// and without one the state counts as not muted.
QString AmbioApp::menuBarSymbol() const {
  return audio_ && audio_->muted() ? QStringLiteral("speaker.slash.fill") : QStringLiteral("hifispeaker.2.fill");
}

// The mute signal is connected even where no tray exists, hence the null check.
void AmbioApp::followMute() {
  if (tray_) tray_->setIcon(TraySymbol::icon(menuBarSymbol()));
}

void AmbioApp::buildMenuBarItem() {
  // The item's symbol reads the mute state, so the coordinator starts with it, tray or not.
  connect(&audio(), &AudioSystem::mutedChanged, this, &AmbioApp::followMute);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    // Without a tray the main window is the way in, and closing it quits.
    QApplication::setQuitOnLastWindowClosed(true);
    return;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  tray_ = new QSystemTrayIcon(TraySymbol::icon(menuBarSymbol()), this);
  tray_->setToolTip(Brand::name);
  connect(tray_, &QSystemTrayIcon::activated, this, [this] { showMenuPanel(); });
  tray_->show();
}

MenuPanel* AmbioApp::menuPanel() const { return menuPanel_; }

void AmbioApp::showMenuPanel() {
  // Closing deletes the previous panel, as it carries WA_DeleteOnClose, so repeated clicks don't
  // pile up panels.
  if (menuPanel_) menuPanel_->close();
  menuPanel_ = new MenuPanel(shared(), &updates(),
                             {[this] { showMainWindow(); }, [] { QCoreApplication::quit(); }});
  // A popup closes when the user clicks elsewhere, as the menu-bar window does.
  menuPanel_->setWindowFlag(Qt::Popup);
  menuPanel_->setAttribute(Qt::WA_DeleteOnClose);
  menuPanel_->adjustSize();
  // The panel hangs from the item's lower left corner, or from the mouse pointer when the tray
  // reports no usable geometry.
  const QRect item = tray_ ? tray_->geometry() : QRect();
  const QPoint anchor = item.isValid() ? item.bottomLeft() : QCursor::pos();
  QRect frame(anchor, menuPanel_->size());
  if (const QScreen* screen = QGuiApplication::screenAt(anchor)) {
    const QRect room = screen->availableGeometry();
    // Flips the panel above the item when it would run off the bottom. With a usable area of 1920
    // × 1040 and an item at x 1800 from y 1040 to 1063, a 300 × 400 panel would end at 1462, past
    // 1039; its bottom moves to 1039 and its top to 640.
    if (frame.bottom() > room.bottom()) frame.moveBottom((item.isValid() ? item.top() : anchor.y()) - 1);
    // In the same example the left edge goes from 1800 to 1919 - 300 = 1619. The inner max keeps
    // the upper bound from falling below the lower one when the panel is wider than the screen,
    // which std::clamp doesn't allow.
    frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width())));
    // Last, so that a panel too tall for the screen keeps its top visible and loses its bottom.
    frame.moveTop(std::max(frame.top(), room.top()));
  }
  menuPanel_->move(frame.topLeft());
  menuPanel_->show();
}

}  // namespace ambio
