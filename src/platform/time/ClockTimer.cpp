#include "platform/time/ClockTimer.h"

#include <QThread>
#include <algorithm>
#include <mutex>
#include <set>

namespace ambio::platform {
namespace {

// The real wait between two looks at the Clock is capped, so a change of scale made while a
// timer waits takes effect soon.
constexpr int kMaxRealWaitMs = 50;

// Every live timer, so that a change of the Clock reaches them.
struct Registry {
  std::mutex mutex;
  std::set<ClockTimer*> timers;
};
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

ClockTimer::ClockTimer(QObject* parent) : QObject(parent) {
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
  connect(&wake_, &QTimer::timeout, this, &ClockTimer::poll);
  static const bool observing = (Clock::setChangeObserver(&ClockTimer::clockChangedForAll), true);
  (void)observing;
  std::lock_guard guard(registry().mutex);
  registry().timers.insert(this);
}

ClockTimer::~ClockTimer() {
  // Under the registry's lock: once this returns no observer call can queue a poll to it.
  std::lock_guard guard(registry().mutex);
  registry().timers.erase(this);
}

void ClockTimer::clockChangedForAll() {
  const bool manual = Clock::isManual();
  const Clock::HostNs now = Clock::nowNs();
  std::lock_guard guard(registry().mutex);
  for (ClockTimer* timer : registry().timers) timer->clockChanged(manual, now);
}

void ClockTimer::clockChanged(bool manual, Clock::HostNs now) {
  if (!active_ || (manual && now < deadline_)) return;
  if (pollQueued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pollQueued_ = false;
        poll();
      },
      Qt::QueuedConnection);
}

void ClockTimer::start(Clock::HostNs interval) {
  interval_ = std::max<Clock::HostNs>(interval, 0);
  deadline_ = Clock::nowNs() + interval_;
  active_ = true;
  arm();
}

void ClockTimer::stop() {
  active_ = false;
  wake_.stop();
}

void ClockTimer::arm() {
  const Clock::HostNs now = Clock::nowNs();
  if (Clock::isManual()) {
    // Only an advance moves a manual Clock, and the advance wakes the timer.
    wake_.stop();
    clockChanged(true, now);
    return;
  }
  wake_.start(std::min(Clock::realMilliseconds(deadline_ - now), kMaxRealWaitMs));
}

void ClockTimer::poll() {
  if (!active_) return;
  const Clock::HostNs now = Clock::nowNs();
  if (now < deadline_) {
    arm();
    return;
  }
  if (singleShot_) {
    active_ = false;
  } else if (interval_ > 0) {
    const Clock::HostNs missed = (now - deadline_) / interval_;
    deadline_ += (missed + 1) * interval_;
  } else {
    deadline_ = now;
  }
  if (active_) arm();
  emit timeout();  // last: a handler may stop, restart or delete the timer
}

void ClockTimer::singleShot(Clock::HostNs delay, QObject* context, std::function<void()> fn) {
  if (context && context->thread() != QThread::currentThread()) {
    // The timer must live in the context's thread: start it there.
    QMetaObject::invokeMethod(
        context, [delay, context, fn = std::move(fn)]() mutable { singleShot(delay, context, std::move(fn)); },
        Qt::QueuedConnection);
    return;
  }
  auto* timer = new ClockTimer(context);
  timer->setSingleShot(true);
  connect(timer, &ClockTimer::timeout, timer, [timer, fn = std::move(fn)]() {
    timer->deleteLater();
    fn();
  });
  timer->start(delay);
}

}  // namespace ambio::platform
