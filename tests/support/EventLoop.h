#pragma once
// Lets queued deliveries, listeners and due timers of the Qt event loop run for a moment.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace ambio::test {

inline void settle() {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 20) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
}

}  // namespace ambio::test
