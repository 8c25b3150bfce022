#pragma once
// The first steps of every start of the application, in their order: large blocks given back to
// the system when freed (before any thread starts), the Qt application, the audio backend chosen
// from the environment (before anything touches the audio hardware: the real server or the
// virtual studio), the desktop name, the style and Qt's Spanish texts. main() and the benchmarks
// that start the application as it starts (bench/AppLaunch.h) take them from here; main() claims
// the settings folder between the Qt application and the rest (app/main.cpp).
#include <QApplication>
#include <cstdio>
#include <memory>

#include "audio/Snapshot.h"
#include "platform/hardware/AudioBackendChoice.h"
#include "platform/memory/LargeBlocks.h"
#include "shell/app/QtTranslations.h"
#include "shell/kit/AppStyle.h"

namespace ambio {

// The Qt application alone, the first of the steps.
inline std::unique_ptr<QApplication> startQt(int& argc, char** argv) {
  platform::returnLargeBlocksWhenFreed();
  return std::make_unique<QApplication>(argc, argv);
}

// The steps after it; false (the reason on stderr) when the environment asks for an audio
// backend that cannot be had.
inline bool finishStart(QApplication& app) {
  if (const auto refusal = platform::hw::installAudioBackendFromEnvironment(Snapshot::requested())) {
    std::fprintf(stderr, "tessaro-ambio: %s\n", refusal->c_str());
    return false;
  }
  QApplication::setDesktopFileName(QStringLiteral("tessaro-ambio"));
  AppStyle::install(app);
  QtTranslations::install(app);
  return true;
}

// The Qt application, or none (the reason on stderr) when the environment asks for an audio
// backend that cannot be had. `argc` must outlive it.
inline std::unique_ptr<QApplication> startApplication(int& argc, char** argv) {
  auto app = startQt(argc, argv);
  if (!finishStart(*app)) return nullptr;
  return app;
}

}  // namespace ambio
