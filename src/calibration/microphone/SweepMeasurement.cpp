/*
 * Runs a sweep from request to analysed capture. measure() builds the plan, playAndRecord() hands
 * it to the engine, waits for its start and polls the recorder until the matching window is
 * complete, and a background job then analyses it. When microphone and output are different
 * devices, the start is translated through host time and any measured drift is resampled away, so
 * the analysis receives samples on the output's clock. nextSweepLevel() is separate arithmetic for
 * choosing the level of a following sweep.
 */
#include "calibration/microphone/SweepMeasurement.h"

#include <algorithm>
#include <cmath>

#include "audio/devices/HAL.h"
#include "calibration/settings/CalibrationFailure.h"
#include "calibration/signal/ClockCorrection.h"
#include "platform/async/Background.h"
#include "platform/async/Sleep.h"
#include "platform/math/Decibel.h"
#include "platform/time/Clock.h"

namespace ambio::SweepMeasurement {

namespace {

using platform::Clock;

constexpr std::int64_t kTail = 48000;  // one second of recording after the measurement
// With 50 ms between polls, this allows about three seconds for playback to begin.
constexpr int kStartPolls = 60;
constexpr std::int64_t kResampleMargin = 64;  // microphone samples kept on each side of the window

float gainOf(double levelDb) { return static_cast<float>(Decibel::toGain(levelDb)); }

// The recorder's device is no longer there: unplugged, or gone with its interface.
bool microphoneGone(const MicRecorder& recorder) {
  // A query that fails counts as gone, just like a device that answers 0.
  return HAL::getUInt32(recorder.deviceID(), HAL::address(hw::kPropDeviceIsAlive)).value_or(0) == 0;
}

// The measurement's first sample on the microphone's clock.
double startOnMicClock(const OutputEngine& engine, const MicRecorder& recorder,
                       const OutputEngine::Measurement& m) {
  // On a shared device both directions use one sample clock, so no translation is needed.
  if (recorder.deviceID() == engine.outDevice()) return m.startSample();
  hw::TimeStamp in;
  in.hostTime = m.startHost();
  in.flags = hw::kTimeStampHostTimeValid;
  hw::TimeStamp out;
  out.flags = hw::kTimeStampSampleTimeValid;
  // Host time is the scale both devices share. If the translation fails, an unplugged microphone
  // is reported as such before the general synchronisation error.
  if (hw::translateTime(recorder.deviceID(), in, out) != hw::kNoError) {
    if (microphoneGone(recorder)) throw MicrophoneGone();
    throw CalibrationFailure("No se pudo sincronizar el micrófono con la interfaz.");
  }
  return out.sampleTime;
}

// How many microphone samples pass while the output plays `count` samples from `start`: the
// two devices' clocks drift apart, and a recording left on the microphone's clock stretches the
// sweep (50 ppm over a 3 s sweep moves the arrival by 7 samples). 1 on a shared device.
double micSamplesPerOutputSample(const OutputEngine& engine, const MicRecorder& recorder,
                                 const OutputEngine::Measurement& m, double micStart, std::int64_t count) {
  // Translates the end of the window from output samples to host time to microphone samples, then
  // divides the distance from `micStart` by `count`. For 192000 output samples spanning 192009.6
  // microphone samples the ratio is 1.00005. A failed translation gives 1, which the caller takes
  // as no resampling.
  if (recorder.deviceID() == engine.outDevice() || count <= 0) return 1;
  hw::TimeStamp endSample;
  endSample.sampleTime = m.startSample() + static_cast<double>(count);
  endSample.flags = hw::kTimeStampSampleTimeValid;
  hw::TimeStamp endHost;
  endHost.flags = hw::kTimeStampHostTimeValid;
  if (hw::translateTime(engine.outDevice(), endSample, endHost) != hw::kNoError) return 1;
  hw::TimeStamp onMic;
  onMic.flags = hw::kTimeStampSampleTimeValid;
  if (hw::translateTime(recorder.deviceID(), endHost, onMic) != hw::kNoError) return 1;
  const double ratio = (onMic.sampleTime - micStart) / static_cast<double>(count);
  // A deviation of 1 % or more is taken as a bad translation rather than drift, and is ignored.
  return std::isfinite(ratio) && std::fabs(ratio - 1) < 0.01 ? ratio : 1;
}

}  // namespace

// With a margin start of 936 and a start of 1000.4, base 500 gives 936, base 980 gives 980 and
// base 1200 gives 1000. In that last case read() finds the window starting before the recording
// and returns none. When `marginFrom` equals `start`, the result is `start` whatever the base.
double windowStart(double marginFrom, double start, double base) {
  return base < 0 ? marginFrom : std::max(marginFrom, std::min(base, std::floor(start)));
}

// Places the sweeps on one timeline: the reference, if there is one, at sample 0 and the speaker's
// after it. A reference on the speaker's own channel adds no second sweep; it only sets
// `isReference`.
Plan plan(const Request& r) {
  MeasureDSP::Sweep sweep(10, 22000, r.seconds, 1);
  const auto length = static_cast<std::int64_t>(sweep.samples.size());
  // The speaker's sweep begins once the reference has ended and the gap has passed.
  const std::int64_t offset = length + SweepAnalysis::kReferenceGap;
  const bool withReference = r.timingReference && *r.timingReference != r.channel;

  std::vector<OutputEngine::Measurement::Entry> entries;
  if (withReference) {
    // Requests count channels from 1, the engine's entries from 0.
    entries.push_back({*r.timingReference - 1, 0, gainOf(r.refLevelDb.value_or(r.levelDb))});
    entries.push_back({r.channel - 1, offset, gainOf(r.levelDb)});
  } else {
    entries.push_back({r.channel - 1, 0, gainOf(r.levelDb)});
  }

  Plan p;
  // The measurement takes the samples before the sweep is moved into the analysis inputs below;
  // swapping the two would leave it a moved-from sweep.
  p.measurement = std::make_shared<OutputEngine::Measurement>(sweep.samples, std::move(entries), false);
  p.analysis.sweep = std::move(sweep);
  p.analysis.lfe = r.lfe;
  p.analysis.withReference = withReference;
  p.analysis.referenceOffset = offset;
  p.analysis.levelDb = r.levelDb;
  p.analysis.isReference = r.timingReference && *r.timingReference == r.channel;
  return p;
}

QCoro::Task<std::vector<float>> playAndRecord(platform::JobToken token, OutputEngine& engine,
                                              std::shared_ptr<MicRecorder> recorder,
                                              std::shared_ptr<OutputEngine::Measurement> m,
                                              std::shared_ptr<AnalysisScratch> scratch) {
  if (!recorder) throw CalibrationFailure("El micrófono no está grabando.");
  if (microphoneGone(*recorder)) throw MicrophoneGone();
  // From here the engine holds the measurement; a start sample of zero or more is the sign that it
  // has begun playing.
  engine.setMeasurement(m);

  for (int pauses = 0; m->startSample() < 0; ++pauses) {
    if (pauses == kStartPolls)
      throw CalibrationFailure("La interfaz no está reproduciendo. Comprueba que está encendida.");
    co_await platform::sleepFor(token, Clock::fromMilliseconds(50));
  }
  const double start = startOnMicClock(engine, *recorder, *m);

  const std::int64_t count = m->total + kTail;
  // Also decides the path below: exactly 1 means the window is returned as recorded, anything else
  // means a wider window and resampling.
  const double ratio = micSamplesPerOutputSample(engine, *recorder, *m, start, count);
  // On another clock, a margin around the stretched window for the resampler's filter.
  const double marginFrom = ratio == 1 ? start : std::floor(start) - kResampleMargin;
  // The stretched length is rounded up and gets a margin on both sides, since `marginFrom` already
  // lies one margin before the start.
  const double end = marginFrom + (ratio == 1 ? static_cast<double>(count)
                                              : std::ceil(static_cast<double>(count) * ratio) + 2 * kResampleMargin);

  // The window's own playing time plus six seconds of grace.
  const Clock::HostNs deadline =
      Clock::nowNs() + Clock::fromSeconds(static_cast<double>(count) / MeasureDSP::kSampleRate + 6);
  for (;;) {
    token.throwIfCancelled();
    const MicRecorder::Stamps stamps = recorder->stamps();
    // Worked out again on each pass, because the base is negative until the recorder has published
    // its first frames.
    const double from = windowStart(marginFrom, start, stamps.base);
    // read() can still refuse a window that ends in time, for example one starting before the
    // base; the loop then goes on to the checks below and tries again.
    if (end <= stamps.written)
      if (auto window = recorder->read(from, static_cast<std::int64_t>(end - from))) {
        if (ratio == 1) co_return std::move(*window);
        // Band-limited resampling of a long recording: off the main thread.
        auto recorded = std::make_shared<const std::vector<float>>(std::move(*window));
        // Where the measurement starts inside the window, fraction included: start 1000.4 read
        // from 936 gives 64.4.
        const double offset = start - from;
        auto aligned = platform::inBackground(token, [recorded, offset, ratio, count, scratch] {
          return withScratch(scratch.get(), [&](MeasureDSP::Scratch& set) {
            return ClockCorrection::toOutputClock(*recorded, offset, ratio, count, set);
          });
        });
        auto samples = co_await aligned;
        co_return samples;
      }
    // Gone is known at once; a microphone still there but silent is given until the deadline.
    if (microphoneGone(*recorder)) throw MicrophoneGone();
    // Checked after the read, so a window completed at the last moment is still used.
    if (Clock::nowNs() >= deadline) throw CalibrationFailure("El micrófono dejó de grabar.");
    co_await platform::sleepFor(token, Clock::fromMilliseconds(100));
  }
}

// Both frame counts are converted at the measurement's sample rate; at 48000 Hz, 480 frames would
// be 10 ms.
double latencyMs(hw::ObjectID outputDevice, hw::ObjectID micDevice) {
  const auto frames = HAL::latencyFrames(outputDevice, hw::kScopeOutput) + HAL::latencyFrames(micDevice, hw::kScopeInput);
  return static_cast<double>(frames) / MeasureDSP::kSampleRate * 1000;
}

// `engine` is held by reference and used again after the recording, so it must outlive the task.
QCoro::Task<SweepCapture> measure(platform::JobToken token, OutputEngine& engine, std::shared_ptr<MicRecorder> recorder,
                                  Request request, std::function<std::optional<MicCalibration>()> micCal,
                                  std::shared_ptr<AnalysisScratch> scratch) {
  if (!recorder) throw CalibrationFailure("El micrófono no está grabando.");
  Plan p = plan(request);
  auto recording = co_await playAndRecord(token, engine, recorder, p.measurement, scratch);
  p.analysis.recording = std::move(recording);
  p.analysis.latencyMs = latencyMs(engine.outDevice(), recorder->deviceID());
  // Called only now, so a curve chosen during the sweep still counts; an empty function means no
  // curve.
  p.analysis.micCal = micCal ? micCal() : std::nullopt;
  // Held in a local before the await: GCC mishandles temporaries inside co_await expressions.
  auto inputs = std::make_shared<const SweepAnalysis::Inputs>(std::move(p.analysis));
  auto analysis = platform::inBackground(token, [inputs, scratch] {
    return withScratch(scratch.get(), [&](MeasureDSP::Scratch& set) { return SweepAnalysis::analyze(*inputs, set); });
  });
  auto capture = co_await analysis;
  co_return capture;
}

// The rules are tried in order, and each moves the level by the peak's distance from a target. A
// result of none ends the search.
std::optional<double> nextSweepLevel(double levelDb, double micPeakDb, double snrDb) {
  const double p = micPeakDb, e = levelDb;
  // Aims at -18: a peak of -3 at level -20 gives -35. At -70 or below the level is not lowered
  // further.
  if (p > -6 && e > -70) return e - std::max(p + 18, 6.0);                           // clipping
  // Also aims at -18: a peak of -40 at level -30 gives -8, while a peak of -50 would give 2 and is
  // held at -6.
  if (p < -30 && e < -6) return std::min(e + (-18 - p), -6.0);                       // far too quiet
  // Aims at -12, raising by at most 12 dB: a peak of -20 with 30 dB of SNR at level -20 gives -12.
  // With an SNR of 45 dB or more, such a peak is accepted as it is.
  if (p < -12 && snrDb < 45 && e < -6) return std::min(e + std::min(-12 - p, 12.0), -6.0);  // quiet and noisy
  return std::nullopt;
}

}  // namespace ambio::SweepMeasurement
