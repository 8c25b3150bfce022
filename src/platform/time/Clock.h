#pragma once
// The one steady clock of the system: every sleep, poll, deadline and timer reads it, and so
// does the virtual audio hardware. Host time is in nanoseconds. Tests may run it faster than
// real time (scale) or freeze it and step it by hand (manual mode).
#include <chrono>
#include <cstdint>

namespace ambio::platform {

class Clock {
 public:
  using HostNs = std::int64_t;

  // Current host time. Monotonic across scale and mode changes.
  static HostNs nowNs();
  static double nowSeconds() { return static_cast<double>(nowNs()) * 1e-9; }

  // How many host nanoseconds pass per real nanosecond (default 1).
  static void setScale(double scale);
  static double scale();

  // Manual mode: host time moves only through advance(). Used by tests that step the
  // virtual hardware cycle by cycle.
  static void setManual(bool manual);
  static bool isManual();
  static void advance(HostNs ns);

  // Real time to wait for a host-time span to pass (at least 0). In manual mode this is a
  // short poll interval, since only the test moves the clock.
  static std::chrono::nanoseconds realDuration(HostNs hostSpan);
  static int realMilliseconds(HostNs hostSpan);

  // Blocks the calling thread until host time reaches the deadline.
  static void sleepUntil(HostNs deadline);
  static void sleepFor(HostNs span) { sleepUntil(nowNs() + span); }

  static constexpr HostNs fromSeconds(double s) { return static_cast<HostNs>(s * 1e9); }
  static constexpr HostNs fromMilliseconds(double ms) { return static_cast<HostNs>(ms * 1e6); }

  // Restores real time at scale 1 (tests call it in their tear-down).
  static void reset();

  // Called, outside the Clock's own lock and on the thread that made the change, after every
  // advance and every change of scale or mode: the Clock's timers (ClockTimer.h) look at their
  // deadlines again then, so a manual Clock fires them at once instead of at a real-time poll.
  static void setChangeObserver(void (*observer)());
};

}  // namespace ambio::platform
