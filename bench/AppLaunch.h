#pragma once
// The application started in the benchmark's own process as app/main.cpp starts it: the audio
// backend chosen from the environment, the style, Qt's Spanish texts, the application object with
// the wizard installed. Left out: the quit-on-signal handlers and the plug-in crash trap, which
// change nothing of what is measured. Keep it in step with app/main.cpp.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "audio/Snapshot.h"
#include "platform/hardware/AudioBackendChoice.h"
#include "platform/memory/LargeBlocks.h"
#include "shell/app/AmbioApp.h"
#include "shell/app/QtTranslations.h"
#include "shell/kit/AppStyle.h"
#include "wizard/CalibrationView.h"

namespace ambio::bench {

struct LaunchedApp {
  std::unique_ptr<QApplication> qt;
  std::unique_ptr<AmbioApp> app;
};

// Builds the application; the main window is shown by the caller.
inline LaunchedApp launchApp(int& argc, char** argv) {
  LaunchedApp launched;
  platform::returnLargeBlocksWhenFreed();
  launched.qt = std::make_unique<QApplication>(argc, argv);
  if (const auto refusal = platform::hw::installAudioBackendFromEnvironment(Snapshot::requested())) {
    std::fprintf(stderr, "%s\n", refusal->c_str());
    std::exit(2);
  }
  QApplication::setDesktopFileName(QStringLiteral("tessaro-ambio"));
  AppStyle::install(*launched.qt);
  QtTranslations::install(*launched.qt);
  launched.app = std::make_unique<AmbioApp>();
  CalibrationView::installIn(*launched.app);
  return launched;
}

}  // namespace ambio::bench
