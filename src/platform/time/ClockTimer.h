#pragma once
// A timer measured on the Clock rather than on real time: scaling the Clock speeds it up, and
// with the Clock in manual mode it fires once a test has advanced the Clock past its deadline.
// Runs on the event loop of the thread it lives in and emits timeout() there.
//
// A repeating timer keeps its cadence: deadlines are start + k × interval. When the event loop
// (or a manual advance) falls behind by several intervals, it fires once and skips the missed
// ticks, as the platform's run-loop timers do.
//
// With a manual Clock the timer never polls in real time: the advance that reaches its deadline
// queues its timeout for the next turn of its event loop. A test that moves the Clock and then
// lets the loop run sees exactly the timers that are due, however fast the machine is.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>

#include "platform/time/Clock.h"

namespace ambio::platform {

class ClockTimer : public QObject {
  Q_OBJECT
 public:
  explicit ClockTimer(QObject* parent = nullptr);
  ~ClockTimer() override;

  void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
  bool isSingleShot() const { return singleShot_; }
  Clock::HostNs interval() const { return interval_; }

  // (Re)starts: the first timeout comes one interval of host time from now.
  void start(Clock::HostNs interval);
  void stop();
  bool isActive() const { return active_.load(); }

  // Calls fn once after delay, on the context's thread, unless the context is destroyed first.
  static void singleShot(Clock::HostNs delay, QObject* context, std::function<void()> fn);

 signals:
  void timeout();

 private:
  void arm();
  void poll();
  // From the Clock's change observer, on the thread that moved the Clock: queues a poll when
  // the timer is due (manual Clock) or its real wait must be worked out again.
  void clockChanged(bool manual, Clock::HostNs now);
  static void clockChangedForAll();

  QTimer wake_;
  Clock::HostNs interval_ = 0;
  // Read by clockChanged() on whichever thread moved the Clock.
  std::atomic<Clock::HostNs> deadline_{0};
  bool singleShot_ = false;
  std::atomic<bool> active_{false};
  std::atomic<bool> pollQueued_{false};
};

}  // namespace ambio::platform
