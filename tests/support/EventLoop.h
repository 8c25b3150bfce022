#pragma once
// Waiting on the Qt event loop for conditions, never for a fixed time.
//
// settle() runs the main thread's event loop until everything queued on it has been delivered,
// together with everything that delivery queued in turn, and until no computation handed to the
// thread pool or to a serial queue is still running or due (its result arrives as one more
// queued call). It is what "a later turn" means for the model objects' change signals,
// listeners and subscriptions.
//
// waitUntil(condition) runs the loop until the condition holds. Both are bounded in real time,
// so that a fault shows as a failed check rather than a hung test.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <functional>

#include "platform/dispatch/SerialQueue.h"

namespace ambio::test {

namespace detail {

// Counts the queued calls (signals across turns, posted functions) the main thread delivers.
class QueuedCallCounter : public QObject {
 public:
  QueuedCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
  ~QueuedCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return false;
  }
};

// One turn of the loop with whatever arrives, or 2 ms without any: a poll that does not spin.
inline void turnOrIdle() {
  QEventLoop loop;
  QTimer::singleShot(2, &loop, &QEventLoop::quit);
  loop.processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace detail

inline bool waitUntil(const std::function<bool()>& condition, int limitMs = 10'000) {
  QElapsedTimer real;
  real.start();
  while (!condition()) {
    if (real.elapsed() > limitMs) return false;
    detail::turnOrIdle();
  }
  return true;
}

// Returns false when the loop did not quiet down within limitMs. With `until`, it also ends as
// soon as that holds after a turn (a test that acts in the middle of a chain of turns). It is
// looked at between batches of turns, so a state that comes and goes within one batch (a short
// computation's phase) can pass unseen: watch such a state through its subscription instead.
inline bool settle(int limitMs = 10'000, const std::function<bool()>& until = {}) {
  detail::QueuedCallCounter counter;
  QElapsedTimer real;
  real.start();
  for (;;) {
    // A marker queued behind everything queued so far: once it has run, so has all of that.
    bool reached = false;
    const int before = counter.count;
    QMetaObject::invokeMethod(&counter, [&reached] { reached = true; }, Qt::QueuedConnection);
    while (!reached) {
      if (real.elapsed() > limitMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (until && until()) return true;
    const bool quiet = counter.count - before == 1;  // the marker alone
    if (quiet && QThreadPool::globalInstance()->activeThreadCount() == 0 && !platform::SerialQueue::anyWorkDue())
      return true;
    if (!quiet) continue;
    // Work on the pool or a queue: wait for its result to be queued here.
    if (real.elapsed() > limitMs) return false;
    detail::turnOrIdle();
  }
}

}  // namespace ambio::test
