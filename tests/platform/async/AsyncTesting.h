#pragma once
// Helpers for driving jobs from a test: the event loop turns only inside these calls.
#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>

#include "platform/time/Clock.h"

namespace ambio::platform::testing {

// Turns the event loop until `done` holds (true) or a generous real-time limit passes (false).
inline bool runUntil(const std::function<bool()>& done, int limitMs = 5000) {
  return QTest::qWaitFor(done, limitMs);
}

// Turns the event loop a few times without waiting for anything in particular.
inline void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Every async test starts and ends on a real clock with nothing queued or running.
class AsyncTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    drainEvents();
    Clock::reset();
  }
};

}  // namespace ambio::platform::testing
