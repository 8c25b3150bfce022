#include <QApplication>
#include <QFileInfo>

#include "ApplicationStart.h"
#include "audio/plugins/PluginRunRecord.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/QuitOnSignals.h"
#include "wizard/CalibrationView.h"

int main(int argc, char** argv) {
  const auto app = ambio::startApplication(argc, argv);
  if (!app) return 2;
  ambio::QuitOnSignals::install();
  // A plug-in that crashes or hangs the application is named beside the user defaults, so that
  // the next start keeps it out rather than crash or hang again.
  ambio::PluginRunRecord::installPluginTraps(
      QFileInfo(ambio::platform::UserDefaults::defaultFilePath()).absolutePath());
  ambio::AmbioApp ambio;
  ambio::CalibrationView::installIn(ambio);
  ambio.showMainWindow();
  return app->exec();
}
