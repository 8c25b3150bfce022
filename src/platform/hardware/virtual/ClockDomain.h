#pragma once
// One device's sample clock, anchored to the shared host clock:
//   sample(h) = anchorSample + (h − anchorHost) · 1e-9 · nominalRate · (1 + ppm·1e-6)
// The first anchor is the moment the World switched its devices on, so every conversion works
// on host time since then: two Worlds built from one rig at different moments compute the same
// sample times bit for bit. A rate change re-anchors at the moment it takes effect, so sample
// time never jumps. Both directions use the same anchor, so translating host → sample → host is
// exact to rounding. Thread-safe: the pacer threads read it while the main thread may change
// the rate.
#include <cstdint>

#include "platform/sync/UnfairLock.h"
#include "platform/time/Clock.h"

namespace ambio::platform::hw {

class ClockDomain {
 public:
  ClockDomain(double nominalRate, double ppm, double sampleAtStart, Clock::HostNs startHost);

  double sampleAt(Clock::HostNs host) const;
  Clock::HostNs hostAt(double sample) const;
  double nominalRate() const;
  double ppm() const;
  double rateScalar() const { return 1.0 + ppm() * 1e-6; }
  // Frames per host nanosecond.
  double framesPerNs() const;

  void setNominalRate(double rate, Clock::HostNs effectiveAt);

 private:
  struct Anchor {
    Clock::HostNs host = 0;
    double sample = 0;
    double framesPerNs = 0;
    double nominalRate = 0;
  };
  Anchor anchor() const;

  mutable UnfairLock lock_;
  Anchor anchor_;
  double ppm_;
};

}  // namespace ambio::platform::hw
