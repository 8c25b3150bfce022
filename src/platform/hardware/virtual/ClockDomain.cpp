/*
 * Converts between host time and sample position along a straight line through one anchor. Readers
 * work on a copy of the anchor taken under the lock, so a rate change can't give them the old
 * position with the new slope.
 */
#include "platform/hardware/virtual/ClockDomain.h"

#include <cmath>
#include <mutex>

namespace ambio::platform::hw {

ClockDomain::ClockDomain(double nominalRate, double ppm, double sampleAtStart, Clock::HostNs startHost) : ppm_(ppm) {
  anchor_.host = startHost;
  anchor_.sample = sampleAtStart;
  anchor_.nominalRate = nominalRate;
  // At 48000 Hz and +40 ppm this is 48001.92 frames a second, or 0.00004800192 a nanosecond.
  anchor_.framesPerNs = nominalRate * (1.0 + ppm * 1e-6) * 1e-9;
}

ClockDomain::Anchor ClockDomain::anchor() const {
  std::lock_guard guard(lock_);
  return anchor_;
}

double ClockDomain::sampleAt(Clock::HostNs host) const {
  const auto a = anchor();
  return a.sample + static_cast<double>(host - a.host) * a.framesPerNs;
}

Clock::HostNs ClockDomain::hostAt(double sample) const {
  const auto a = anchor();
  // Rounds to the nearest nanosecond; the rate must not be zero.
  return a.host + static_cast<Clock::HostNs>(std::llround((sample - a.sample) / a.framesPerNs));
}

double ClockDomain::nominalRate() const { return anchor().nominalRate; }
// Needs no lock, as ppm_ is set only in the constructor.
double ClockDomain::ppm() const { return ppm_; }
double ClockDomain::framesPerNs() const { return anchor().framesPerNs; }

void ClockDomain::setNominalRate(double rate, Clock::HostNs effectiveAt) {
  std::lock_guard guard(lock_);
  // Taken at the old rate, before the anchor changes: one second after sample 0 at 48000 Hz and 0
  // ppm, the new line starts at 48000 whatever the new rate.
  const double sample = anchor_.sample + static_cast<double>(effectiveAt - anchor_.host) * anchor_.framesPerNs;
  anchor_.host = effectiveAt;
  anchor_.sample = sample;
  anchor_.nominalRate = rate;
  anchor_.framesPerNs = rate * (1.0 + ppm_ * 1e-6) * 1e-9;
}

}  // namespace ambio::platform::hw
