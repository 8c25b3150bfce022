#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <cstdio>
#include <utility>

#include "ApplicationStart.h"
#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/plugins/PluginRunRecord.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/desktop/SingleInstance.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/QuitOnSignals.h"
#include "shell/app/SecondStart.h"
#include "shell/app/SettingsAtQuit.h"
#include "wizard/CalibrationView.h"

namespace {

using ambio::platform::SingleInstance;

// A copy on another machine that shares the home folder holds the settings: the user may say it
// is gone (that machine went down with it open), and the start takes its lock over.
SingleInstance::Claim settleElsewhere(SingleInstance& instance, SingleInstance::Claim claim) {
  while (claim == SingleInstance::Claim::elsewhere) {
    const auto held = instance.holder();
    const QString host = held ? held->host : QString();
    std::fprintf(stderr, "tessaro-ambio: a copy on %s holds %s\n", qUtf8Printable(host),
                 qUtf8Printable(instance.lockPath()));
    if (!ambio::SecondStart::askToOpenHere(host)) break;
    claim = instance.takeOverFromElsewhere();
  }
  return claim;
}

// One copy runs on a settings folder: a later start shows the first copy's window and ends
// before it touches the audio hardware, or says why it cannot. A picture never asks for a window
// nor shows a box: it fails instead, as a picture that cannot be written does.
std::optional<int> claimSettings(QApplication& app, SingleInstance& instance) {
  using Claim = SingleInstance::Claim;
  const bool picture = ambio::Snapshot::requested();
  Claim claim = instance.claim(!picture);
  // A box wears the application's look, which the start installs only later.
  if (!picture && claim != Claim::first && claim != Claim::handedOver) ambio::AppStyle::install(app);
  if (!picture) claim = settleElsewhere(instance, claim);
  switch (claim) {
    case Claim::first: return std::nullopt;
    case Claim::handedOver:
      std::fprintf(stderr, "tessaro-ambio: already running on these settings; its window was brought forward\n");
      return 0;
    case Claim::elsewhere:
      if (!picture) return 1;  // said above, and the user chose to leave it
      break;
    case Claim::busy: break;
  }
  std::fprintf(stderr, "tessaro-ambio: another copy holds %s%s\n", qUtf8Printable(instance.lockPath()),
               picture ? "; give the picture a configuration home of its own (XDG_CONFIG_HOME)"
                       : " and did not answer");
  if (!picture) {
    const auto held = instance.holder();
    ambio::SecondStart::tellNotAnswering(held ? held->pid : 0);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto app = ambio::startQt(argc, argv);
  const QString settingsFolder = QFileInfo(ambio::platform::UserDefaults::defaultFilePath()).absolutePath();
  SingleInstance instance(settingsFolder);
  if (const auto status = claimSettings(*app, instance)) return *status;
  if (!ambio::finishStart(*app)) return 2;
  ambio::QuitOnSignals::install();
  // A plug-in that crashes or hangs the application is named beside the user defaults, so that
  // the next start keeps it out rather than crash or hang again.
  ambio::PluginRunRecord::installPluginTraps(settingsFolder);
  ambio::AmbioApp ambio;
  QObject::connect(&instance, &SingleInstance::showRequested, &ambio,
                   [&ambio] {
                     ambio.showMainWindow();
                     // Where the desktop refuses to hand over the focus, the window asks for attention.
                     QApplication::alert(&ambio.mainWindow());
                   });
  ambio::CalibrationView::installIn(ambio);
  // The settings' last save, once: the coordinator makes it as it quits, after the plug-in states
  // and before the hang watch may end the process on a plug-in that does not return.
  bool settingsFinished = false;
  const auto finishSettings = [&ambio, &settingsFinished] {
    if (std::exchange(settingsFinished, true)) return;
    ambio::SettingsAtQuit::finish(ambio.speakers().defaults(),
                                  ambio::SettingsAtQuit::askFor(ambio::Snapshot::requested(),
                                                                ambio::QuitOnSignals::terminated()));
  };
  ambio.audio().setSaveAtQuit(finishSettings);
  ambio.showMainWindow();
  const int status = app->exec();
  finishSettings();
  return status;
}
