#pragma once
// A timer measured on the Clock rather than on real time: scaling the Clock speeds it up, and
// with the Clock in manual mode it fires once a test has advanced the Clock past its deadline.
// Runs on the event loop of the thread it lives in and emits timeout() there.
//
// A repeating timer keeps its cadence: deadlines are start + k × interval. When the event loop
// (or a manual advance) falls behind by several intervals, it fires once and skips the missed
// ticks, as the platform's run-loop timers do.
#include <QObject>
#include <QTimer>
#include <functional>

#include "platform/time/Clock.h"

namespace ambio::platform {

class ClockTimer : public QObject {
  Q_OBJECT
 public:
  explicit ClockTimer(QObject* parent = nullptr);

  void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
  bool isSingleShot() const { return singleShot_; }
  Clock::HostNs interval() const { return interval_; }

  // (Re)starts: the first timeout comes one interval of host time from now.
  void start(Clock::HostNs interval);
  void stop();
  bool isActive() const { return active_; }

  // Calls fn once after delay, on the context's thread, unless the context is destroyed first.
  static void singleShot(Clock::HostNs delay, QObject* context, std::function<void()> fn);

 signals:
  void timeout();

 private:
  void arm();
  void poll();

  QTimer wake_;
  Clock::HostNs interval_ = 0;
  Clock::HostNs deadline_ = 0;
  bool singleShot_ = false;
  bool active_ = false;
};

}  // namespace ambio::platform
