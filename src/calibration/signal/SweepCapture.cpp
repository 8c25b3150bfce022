#include "calibration/signal/SweepCapture.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "calibration/settings/CalibrationFailure.h"
#include "platform/math/Decibel.h"

namespace ambio::SweepAnalysis {

namespace {

constexpr double kMsPerSample = 1000.0 / MeasureDSP::kSampleRate;
// How far before its arrival a subwoofer's response window starts. The low-frequency arrival is
// the onset of the low-passed pulse's energy, found a few ms after the sound starts (about 3 ms
// behind a 100 Hz crossover, longer behind lower ones); a window starting there would cut the
// pulse's beginning off and read the level low. 10 ms holds the whole pulse of crossovers down
// to about 40 Hz. The mains' window keeps starting at the arrival.
constexpr std::int64_t kLowFrequencyLead = 480;

double peakDb(std::span<const float> recording) {
  float m = 0;
  for (const float x : recording) m = std::max(m, std::fabs(x));
  return Decibel::fromGain(m, MeasureDSP::kFloorDb);
}

MeasureDSP::Arrival arrivalIn(std::span<const float> ir, std::int64_t from, bool lowFrequency) {
  const auto found = MeasureDSP::arrival(ir, from, from + kSearchSamples, lowFrequency);
  if (!found) throw CalibrationFailure("No se detectó la señal en el micrófono.");
  return *found;
}

// The reference's arrival, when it was heard well enough to time another speaker by: a reference
// speaker that is off or miswired leaves only noise in its part, whose loudest peak is no arrival.
std::optional<MeasureDSP::Arrival> referenceArrival(std::span<const float> ir) {
  const auto found = MeasureDSP::arrival(ir, 0, kSearchSamples, false);
  if (!found || !(found->snrDb >= kUsableSnrDb)) return std::nullopt;
  return found;
}

}  // namespace

SweepCapture analyze(const Inputs& in) {
  MeasureDSP::Scratch scratch;
  return analyze(in, scratch);
}

SweepCapture analyze(const Inputs& in, MeasureDSP::Scratch& scratch) {
  // A copy only for a recording that needs mending: most are already clean.
  std::span<const float> recording = in.recording;
  std::vector<float> mended;
  if (!std::ranges::all_of(recording, [](float x) { return std::isfinite(x); })) {
    mended.assign(recording.begin(), recording.end());
    for (float& x : mended)
      if (!std::isfinite(x)) x = 0;
    recording = mended;
  }
  const auto ir = MeasureDSP::impulseResponse(recording, in.sweep, scratch);

  SweepCapture capture;
  capture.micPeakDb = peakDb(recording);

  std::int64_t relative = 0;  // samples
  std::int64_t own = 0;       // samples from the start of the speaker's own sweep
  MeasureDSP::Arrival arrival;
  bool timed = in.isReference;
  if (in.withReference) {
    arrival = arrivalIn(ir, in.referenceOffset, in.lfe);
    own = arrival.index - in.referenceOffset;
    const auto ref = referenceArrival(ir);
    relative = ref ? own - ref->index : own;
    timed = ref.has_value();
  } else {
    arrival = arrivalIn(ir, 0, in.lfe);
    own = arrival.index;
    relative = own;
  }

  const std::int64_t windowStart = in.lfe ? arrival.index - kLowFrequencyLead : arrival.index;
  capture.response = MeasureDSP::response(ir, windowStart, 0.5, scratch);
  const auto& grid = MeasureDSP::grid();
  for (std::size_t k = 0; k < capture.response.size(); ++k) {
    capture.response[k] -= in.levelDb;
    if (in.micCal && k < grid.size()) capture.response[k] -= micCorrectionDb(*in.micCal, grid[k]);
  }
  capture.arrivalMs = in.isReference ? 0 : static_cast<double>(relative) * kMsPerSample;
  capture.timedByReference = timed;
  capture.absoluteMs = static_cast<double>(own) * kMsPerSample - in.latencyMs;
  capture.inverted = MeasureDSP::polarity(ir, arrival.index);
  capture.snrDb = arrival.snrDb;
  return capture;
}

double micCorrectionDb(const MicCalibration& cal, double f) {
  const auto& p = cal.points;
  if (p.empty()) return 0;
  if (f <= p.front().f) return p.front().db;
  if (f >= p.back().f) return p.back().db;
  std::size_t lo = 0;
  std::size_t hi = p.size() - 1;
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (f >= p[mid].f) lo = mid;
    else hi = mid;
  }
  return p[lo].db + std::log(f / p[lo].f) / std::log(p[hi].f / p[lo].f) * (p[hi].db - p[lo].db);
}

}  // namespace ambio::SweepAnalysis
