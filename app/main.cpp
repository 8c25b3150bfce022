#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "ApplicationStart.h"
#include "audio/Snapshot.h"
#include "audio/plugins/PluginRunRecord.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/QuitOnSignals.h"
#include "shell/app/SettingsAtQuit.h"
#include "wizard/CalibrationView.h"

namespace {

// A picture's run has no one to ask.
ambio::SettingsAtQuit::Choice tellOnStandardError(const QString& text) {
  std::fprintf(stderr, "tessaro-ambio: %s\n", qUtf8Printable(text));
  return ambio::SettingsAtQuit::Choice::quit;
}

}  // namespace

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
  const int status = app->exec();
  ambio::SettingsAtQuit::finish(ambio.speakers().defaults(), ambio::Snapshot::requested()
                                                                ? tellOnStandardError
                                                                : ambio::SettingsAtQuit::askWithBox);
  return status;
}
