/*
 * Turns the steady clock into a host time that can be scaled, frozen or stepped. All callers share
 * one ClockState and read it under its mutex. A change of scale or mode first moves the anchor to
 * the present, then alters the setting. The observer is called once the mutex is released, because
 * it may read the Clock again and the mutex is not recursive.
 */
#include "platform/time/Clock.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace ambio::platform {
namespace {

using Steady = std::chrono::steady_clock;

// Host time is anchored at the last scale or mode change: host = hostAtAnchor +
// (steady - steadyAtAnchor) * scale. A mutex guards it; the real-time threads never read
// the clock (they receive their time stamps from the hardware layer).
struct ClockState {
  std::mutex mutex;
  Steady::time_point steadyAtAnchor = Steady::now();
  Clock::HostNs hostAtAnchor = 0;
  double scale = 1.0;
  bool manual = false;

  // The caller holds the mutex. With the anchor at 5 s and scale 4, 2 s of real time later this
  // returns 13 s.
  Clock::HostNs nowLocked() const {
    if (manual) return hostAtAnchor;
    const auto real = std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - steadyAtAnchor).count();
    return hostAtAnchor + static_cast<Clock::HostNs>(static_cast<double>(real) * scale);
  }
  void reanchorLocked() {
    // Host time must be taken first: moving steadyAtAnchor before it would drop the time passed
    // since the last anchor.
    hostAtAnchor = nowLocked();
    steadyAtAnchor = Steady::now();
  }
};

ClockState& state() {
  static ClockState s;
  return s;
}

std::atomic<void (*)()> changeObserver{nullptr};

void changed() {
  if (auto* observer = changeObserver.load()) observer();
}

constexpr std::chrono::milliseconds kManualPoll{1};

}  // namespace

Clock::HostNs Clock::nowNs() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.nowLocked();
}

void Clock::setScale(double scale) {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Time already passed keeps its old scale: after 10 s at scale 1, a change to 10 goes on from
    // 10 s instead of jumping to 100 s.
    s.reanchorLocked();
    s.scale = scale > 0 ? scale : 1.0;
  }
  changed();
}

double Clock::scale() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.scale;
}

void Clock::setManual(bool manual) {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Done while the old mode still holds, so entering manual mode freezes the present time, and
    // leaving it does not count the real time spent frozen.
    s.reanchorLocked();
    s.manual = manual;
  }
  changed();
}

bool Clock::isManual() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.manual;
}

void Clock::advance(HostNs ns) {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.manual || ns <= 0) return;
    s.hostAtAnchor += ns;
  }
  changed();
}

std::chrono::nanoseconds Clock::realDuration(HostNs hostSpan) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.manual) return kManualPoll;
  if (hostSpan <= 0) return std::chrono::nanoseconds{0};
  return std::chrono::nanoseconds{static_cast<std::int64_t>(static_cast<double>(hostSpan) / s.scale)};
}

// 2.5 ms of real time gives 3. The cap of 2^30 ms, about 12 days, keeps the result within an int.
int Clock::realMilliseconds(HostNs hostSpan) {
  const auto real = realDuration(hostSpan);
  // Round up so a timer never fires before its host-time deadline.
  return static_cast<int>(std::min<std::int64_t>((real.count() + 999'999) / 1'000'000, 1 << 30));
}

void Clock::sleepUntil(HostNs deadline) {
  for (;;) {
    const HostNs now = nowNs();
    if (now >= deadline) return;
    std::this_thread::sleep_for(realDuration(deadline - now));
  }
}

void Clock::reset() {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.reanchorLocked();
    s.scale = 1.0;
    s.manual = false;
  }
  changed();
}

void Clock::setChangeObserver(void (*observer)()) { changeObserver = observer; }

}  // namespace ambio::platform
