#pragma once
// One analysed sweep measurement, and the pure analysis that turns a microphone recording of a
// played sweep into it. The analysis runs on a background thread with its inputs copied in.
#include <cstdint>
#include <optional>
#include <vector>

#include "calibration/microphone/MicCalibration.h"
#include "calibration/signal/MeasureDSP.h"

namespace ambio {

struct SweepCapture {
  std::vector<double> response;   // dB on MeasureDSP::grid(), sweep level and microphone taken off
  double arrivalMs = 0;           // relative to the timing reference (or its own sweep's start)
  // arrivalMs is relative to a reference heard in the same recording (or this is the reference).
  bool timedByReference = false;
  double absoluteMs = 0;          // from the start of its own sweep, less the latency
  std::optional<bool> inverted;   // none when the polarity was not judged
  double snrDb = 0;
  double micPeakDb = -120;        // peak of the whole recording, dBFS

  friend bool operator==(const SweepCapture&, const SweepCapture&) = default;
};

// A capture heard well enough to calibrate from: SNR of at least 15 dB (never a NaN).
inline constexpr double kUsableSnrDb = 15;
inline bool isUsable(const SweepCapture& capture) { return capture.snrDb >= kUsableSnrDb; }

namespace SweepAnalysis {

// The silence after a timing-reference sweep before the speaker's sweep starts: 1.2 s.
inline constexpr std::int64_t kReferenceGap = 57600;
// Arrivals are searched in the first 0.5 s after a sweep's start.
inline constexpr std::int64_t kSearchSamples = 24000;

struct Inputs {
  std::vector<float> recording;
  MeasureDSP::Sweep sweep;
  bool lfe = false;                  // search the arrival in low-frequency mode
  bool withReference = false;        // a timing-reference sweep was played first
  std::int64_t referenceOffset = 0;  // where the speaker's sweep starts after a reference
  double latencyMs = 0;              // output latency plus microphone input latency
  double levelDb = 0;                // the speaker's sweep level, dBFS
  std::optional<MicCalibration> micCal;
  bool isReference = false;          // the measured channel is the timing reference itself
};

// Throws CalibrationFailure "No se detectó la señal en el micrófono." when the speaker's arrival
// search finds nothing. A timing reference found nowhere, or heard below the usable SNR, leaves
// the capture untimed: its arrival is then the speaker's own, from the start of its sweep.
// Samples that are not finite are taken as 0.
SweepCapture analyze(const Inputs& inputs);
// The same with the long transform's memory in `scratch`, kept there for the next analysis.
SweepCapture analyze(const Inputs& inputs, MeasureDSP::Scratch& scratch);

// The microphone's own deviation at f: flat beyond the end points, linear in log frequency
// between neighbouring points, 0 without points.
double micCorrectionDb(const MicCalibration& cal, double freqHz);

}  // namespace SweepAnalysis
}  // namespace ambio
