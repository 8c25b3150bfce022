#pragma once
// The application started in the benchmark's own process as app/main.cpp starts it: its first
// steps (app/ApplicationStart.h), then the application object with the wizard installed. Left
// out: the quit-on-signal handlers and the plug-in crash trap, which change nothing of what is
// measured.
#include <QApplication>
#include <cstdlib>
#include <memory>

#include "../app/ApplicationStart.h"
#include "shell/app/AmbioApp.h"
#include "wizard/CalibrationView.h"

namespace ambio::bench {

struct LaunchedApp {
  std::unique_ptr<QApplication> qt;
  std::unique_ptr<AmbioApp> app;
};

// Builds the application; the main window is shown by the caller.
inline LaunchedApp launchApp(int& argc, char** argv) {
  LaunchedApp launched;
  launched.qt = startApplication(argc, argv);
  if (!launched.qt) std::exit(2);
  launched.app = std::make_unique<AmbioApp>();
  CalibrationView::installIn(*launched.app);
  return launched;
}

}  // namespace ambio::bench
