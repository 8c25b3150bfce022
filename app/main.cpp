#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <cstdio>

#include "ApplicationStart.h"
#include "audio/Snapshot.h"
#include "audio/plugins/PluginRunRecord.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/SingleInstance.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/QuitOnSignals.h"
#include "shell/app/SettingsAtQuit.h"
#include "wizard/CalibrationView.h"

namespace {

// One copy runs on a settings folder: a later start shows the first copy's window and ends
// before it touches the audio hardware. A picture never asks for a window: it fails instead,
// as a picture that cannot be written does.
std::optional<int> claimSettings(ambio::platform::SingleInstance& instance) {
  using Claim = ambio::platform::SingleInstance::Claim;
  const bool picture = ambio::Snapshot::requested();
  switch (instance.claim(!picture)) {
    case Claim::first: return std::nullopt;
    case Claim::handedOver:
      std::fprintf(stderr, "tessaro-ambio: already running on these settings; its window was brought forward\n");
      return 0;
    case Claim::busy: break;
  }
  std::fprintf(stderr, "tessaro-ambio: another copy holds %s%s\n", qUtf8Printable(instance.lockPath()),
               picture ? "; give the picture a configuration home of its own (XDG_CONFIG_HOME)"
                       : " and did not answer");
  return 1;
}

// A picture's run has no one to ask.
ambio::SettingsAtQuit::Choice tellOnStandardError(const QString& text) {
  std::fprintf(stderr, "tessaro-ambio: %s\n", qUtf8Printable(text));
  return ambio::SettingsAtQuit::Choice::quit;
}

}  // namespace

int main(int argc, char** argv) {
  const auto app = ambio::startQt(argc, argv);
  const QString settingsFolder = QFileInfo(ambio::platform::UserDefaults::defaultFilePath()).absolutePath();
  ambio::platform::SingleInstance instance(settingsFolder);
  if (const auto status = claimSettings(instance)) return *status;
  if (!ambio::finishStart(*app)) return 2;
  ambio::QuitOnSignals::install();
  // A plug-in that crashes or hangs the application is named beside the user defaults, so that
  // the next start keeps it out rather than crash or hang again.
  ambio::PluginRunRecord::installPluginTraps(settingsFolder);
  ambio::AmbioApp ambio;
  QObject::connect(&instance, &ambio::platform::SingleInstance::showRequested, &ambio,
                   [&ambio] {
                     ambio.showMainWindow();
                     // Where the desktop refuses to hand over the focus, the window asks for attention.
                     QApplication::alert(&ambio.mainWindow());
                   });
  ambio::CalibrationView::installIn(ambio);
  ambio.showMainWindow();
  const int status = app->exec();
  ambio::SettingsAtQuit::finish(ambio.speakers().defaults(), ambio::Snapshot::requested()
                                                                ? tellOnStandardError
                                                                : ambio::SettingsAtQuit::askWithBox);
  return status;
}
