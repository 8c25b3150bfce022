#pragma once
// One sweep measurement through the output engine, recorded by the measurement microphone:
// the engine plays the measurement (it must already be in measuring mode), the start of its
// first sample is taken to the microphone's clock, the microphone samples covering the
// measurement plus one second are cut out of the recorder's ring, and the recording is
// analysed on a background thread.
//
// Main thread only; every function here suspends the calling job and ends with Cancelled when
// the job is cancelled. Failures are CalibrationFailure sentences, and MicrophoneGone when the
// microphone's device is no longer there.
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/engine/OutputEngine.h"
#include "calibration/AnalysisScratch.h"
#include "calibration/microphone/MicCalibration.h"
#include "calibration/microphone/MicRecorder.h"
#include "calibration/signal/SweepCapture.h"
#include "platform/async/Job.h"

namespace ambio::SweepMeasurement {

// One speaker's sweep, optionally after a timing-reference sweep on another channel.
struct Request {
  int channel = 1;                         // 1-based output channel of the speaker
  bool lfe = false;
  std::optional<int> timingReference;      // 1-based output channel of the reference speaker
  double levelDb = -20;                    // dBFS of the speaker's sweep
  std::optional<double> refLevelDb;        // dBFS of the reference sweep; levelDb when absent
  double seconds = 3;                      // sweep length
};

// The measurement a request plays, and the analysis inputs that go with its recording.
struct Plan {
  std::shared_ptr<OutputEngine::Measurement> measurement;
  SweepAnalysis::Inputs analysis;  // everything but the recording, latency and microphone curve
};
Plan plan(const Request& request);

// Where the window read from a recording begins, on the microphone's clock: `marginFrom` (the
// start less the resampler's margin) where the recording reaches that far back; else the
// recording's first sample (`base`, negative before any), but never past the start. A
// microphone opened in the measurement's own cycle holds no margin before it.
double windowStart(double marginFrom, double start, double base);

// Plays `measurement` and returns the microphone's `total` + 48000 samples from its first one,
// taken onto the output's clock in the background (in `scratch` when given) when the microphone
// has a clock of its own.
QCoro::Task<std::vector<float>> playAndRecord(platform::JobToken token, OutputEngine& engine,
                                              std::shared_ptr<MicRecorder> recorder,
                                              std::shared_ptr<OutputEngine::Measurement> measurement,
                                              std::shared_ptr<AnalysisScratch> scratch = nullptr);

// Output latency of the engine's device plus input latency of the microphone's, in ms.
double latencyMs(hw::ObjectID outputDevice, hw::ObjectID micDevice);

// Plays and records the request, then analyses it in the background, in `scratch` when given.
// `micCal` is read once the recording is in.
QCoro::Task<SweepCapture> measure(platform::JobToken token, OutputEngine& engine, std::shared_ptr<MicRecorder> recorder,
                                  Request request, std::function<std::optional<MicCalibration>()> micCal,
                                  std::shared_ptr<AnalysisScratch> scratch = nullptr);

// The sweep level search: the level of the next short sweep after one at `levelDb` peaked at
// `micPeakDb` with `snrDb`, aiming at a peak near −18 dBFS and never above −6 dBFS; none when
// this level stands.
std::optional<double> nextSweepLevel(double levelDb, double micPeakDb, double snrDb);

}  // namespace ambio::SweepMeasurement
