#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

#include "shell/app/QuitOnSignals.h"

// SIGTERM and SIGINT end the application's event loop the way a quit command does, so the
// about-to-quit handlers run on the main thread.
TEST(QuitOnSignals, TerminationAndInterruptQuitTheRunningApplication) {
  ambio::QuitOnSignals::install();
  for (int signal : {SIGTERM, SIGINT}) {
    QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
    QTimer::singleShot(0, [signal] { std::raise(signal); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << signal;
    EXPECT_EQ(aboutToQuit.count(), 1) << signal;
  }
}
