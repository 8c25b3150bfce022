#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "shell/app/AmbioApp.h"
#include "shell/kit/AppStyle.h"
#include "shell/app/QtTranslations.h"
#include "shell/app/QuitOnSignals.h"
#include "audio/plugins/PluginRunRecord.h"
#include "audio/Snapshot.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/AudioBackendChoice.h"
#include "platform/memory/LargeBlocks.h"
#include "wizard/CalibrationView.h"

int main(int argc, char** argv) {
  ambio::platform::returnLargeBlocksWhenFreed();
  QApplication app(argc, argv);
  // Before anything touches the audio hardware: the real server or the virtual studio.
  if (const auto refusal = ambio::platform::hw::installAudioBackendFromEnvironment(ambio::Snapshot::requested())) {
    std::fprintf(stderr, "tessaro-ambio: %s\n", refusal->c_str());
    return 2;
  }
  QApplication::setDesktopFileName(QStringLiteral("tessaro-ambio"));
  ambio::AppStyle::install(app);
  ambio::QtTranslations::install(app);
  ambio::QuitOnSignals::install();
  // A plug-in that crashes the application is named beside the user defaults, so that the next
  // start keeps it out rather than crash again.
  ambio::PluginRunRecord::installCrashTrap(
      QFileInfo(ambio::platform::UserDefaults::defaultFilePath()).absolutePath());
  ambio::AmbioApp ambio;
  ambio::CalibrationView::installIn(ambio);
  ambio.showMainWindow();
  return app.exec();
}
