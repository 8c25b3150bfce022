#pragma once
// How the subwoofer should be delayed, and whether inverted, to sum with the main speakers in the
// bass: from one recording in which the subwoofer and each main speaker played the calibration
// sweep one after another, at a fixed spacing. Also proposes the alternative of delaying the main
// speakers instead when the subwoofer arrives too late to be helped by a delay of its own.
// Pure functions; the analysis runs in a background job.
#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/eq/EQBand.h"
#include "calibration/signal/HzRange.h"

namespace ambio::MeasureDSP {
struct Scratch;
}

namespace ambio::SubAlign {

// One played source, in recording order (the subwoofer first).
struct Source {
  bool isSub = false;
  double sweepDb = 0;  // level its sweep was played at
  double trimDb = 0;   // the trim it will play with
  std::vector<EQBand> eq;
  double delayMs = 0;  // present delay
  bool invert = false;  // present polarity
};

struct Alternative {
  double subDelayMs = 0;    // always 0: the subwoofer stays undelayed
  double mainsDelayMs = 0;  // added to every main speaker, a multiple of 0.1 ms
  bool inverted = false;    // subwoofer polarity with it
  double efficiency = 0;
  std::vector<double> sumAfter;  // dB
};

struct Result {
  double delayMs = 0;  // chosen subwoofer delay, a multiple of 0.1 ms in 0 ... 20
  bool inverted = false;
  std::optional<Alternative> alt;
  double currentDelayMs = 0;
  bool currentInverted = false;
  double before = 0;  // summation efficiency (0 ... 1) with the present settings
  double after = 0;   // ... with the chosen ones
  std::vector<double> freqs;  // Hz: the grid points from 20 to 300 Hz
  std::vector<double> mains, sub, sumBefore, sumAfter;  // dB per entry of freqs, smoothed
  HzRange crossover;  // where subwoofer and main speakers overlap
};

// A source that was not heard: no arrival in its slot, an arrival lost in the noise, or a slot
// that the recording does not cover.
class Failure : public std::exception {
 public:
  explicit Failure(std::size_t sourceIndex);
  std::size_t sourceIndex() const { return index_; }
  // The sentence shown to the user (UTF-8).
  const std::string& description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::size_t index_;
  std::string description_;
};

// Source i's sweep starts at sample i·gap. The sweeps are the calibration sweep (10 Hz to 22 kHz,
// 3 s, amplitude 1). Throws Failure.
Result analyze(std::span<const float> recording, std::ptrdiff_t gap, std::span<const Source> sources,
               double maxMainsShiftMs);
// The same with the transforms' memory in `scratch`, kept there for the next analysis.
Result analyze(std::span<const float> recording, std::ptrdiff_t gap, std::span<const Source> sources,
               double maxMainsShiftMs, MeasureDSP::Scratch& scratch);

// The analysis of a synthetic recording (a subwoofer with the given latency and two main
// speakers), for showing a result without hardware; none if it fails.
std::optional<Result> demo(double latencyMs);

}  // namespace ambio::SubAlign
