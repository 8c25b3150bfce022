/*
 * Carries a measuring job from its checks to its sweeps, one coroutine per step. prepare() comes
 * first: it opens the recorder that measure() and playAndRecord() read, then puts the output into
 * measuring mode. The waits report through the shared progress, and autoRange() repeats measure()
 * until a sweep level fits. Every sweep reuses the same scratch memory.
 */
#include "calibration/MeasuringSteps.h"

#include <algorithm>

#include "audio/devices/HAL.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "calibration/microphone/SweepMeasurement.h"
#include "calibration/settings/CalibrationFailure.h"
#include "calibration/settings/CalibrationText.h"
#include "platform/async/Sleep.h"

namespace ambio {

using platform::Clock;

// ---- preparing to measure ----

QCoro::Task<> MeasuringSteps::prepare(platform::JobToken token) {
  using Failure = CalibrationFailure;
  if (!speakers_.config()) throw Failure(noConfiguration());
  if (!calibrator_.outputRunning()) throw Failure("La salida a la interfaz no está activa.");
  const auto device = microphone_.device();
  if (!device) throw Failure("Elige el micrófono de medición.");
  const bool allowed = co_await microphone_.askPermission(token);
  if (!allowed) throw Failure(RoomCalibrator::micDenied());
  co_await microphone_.ensureRate(token, *device);
  const int channel = settings_->micChannel;
  // The setting counts inputs from 1: on a device with 2 inputs, 1 and 2 pass while 0 and 3 are
  // refused. The recorder counts from 0, hence the - 1 when it is opened.
  if (channel < 1 || channel > HAL::channelCount(*device, hw::kScopeInput)) throw Failure("Elige la entrada del micrófono.");

  microphone_.open(*device, channel - 1);
  if (!co_await microphone_.waitForAudio(token)) {
    // A recorder is open by now, so this failure has to go through finish; the checks above throw
    // before this step has opened one.
    calibrator_.finish();
    throw Failure("El micrófono no envía audio. Comprueba la interfaz y el permiso de micrófono.");
  }
  output_.beginMeasuring();
  co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
}

// ---- the waits ----

QCoro::Task<> MeasuringSteps::waitForPosition(platform::JobToken token, int point) {
  progress_.phase.set(Calibration::Phase::waitingForPosition(point));
  progress_.current.set(std::nullopt);
  microphone_.runMeter();
  // Suspends until confirmPosition(). When cancelWait() ends the wait instead, the exception
  // leaves from here and the phase is not set back to running.
  co_await positionConfirmed_.wait(token);
  calibrator_.stopMeter();
  progress_.phase.set(Calibration::Phase::running());
}

QCoro::Task<> MeasuringSteps::countdownToMeasure(platform::JobToken token) {
  // Every countdown leads into a pass (or a point) of its own: from its first second the
  // progress, the chips and the map show nothing of the one before.
  progress_.beginPass();
  // An unset countdown means 5 seconds, whereas a stored 0 or a negative number skips it.
  const auto setting = settings_->countdownSec;
  int n = setting.value_or(5);
  if (setting && n < 1) {
    progress_.countdown.set(std::nullopt);
    co_return;
  }
  for (;;) {
    progress_.countdown.set(n);
    progress_.status.set(QString::fromUtf8("Sal de la zona de escucha y guarda silencio… ") + QString::number(n));
    co_await platform::sleepFor(token, Clock::fromSeconds(1));
    // Leaves after the second that showed 1: a setting of 3 shows 3, 2, 1 and takes three seconds,
    // and 0 is never shown.
    if (n < 2) break;
    --n;
  }
  progress_.countdown.set(std::nullopt);
}

// ---- the sweeps ----

QCoro::Task<SweepCapture> MeasuringSteps::measure(platform::JobToken token, int channel, bool lfe,
                                                  std::optional<int> timingReference, double levelDb,
                                                  std::optional<double> refLevelDb, double seconds) {
  const SweepMeasurement::Request request{channel, lfe, timingReference, levelDb, refLevelDb, seconds};
  auto capture = co_await SweepMeasurement::measure(token, output_, microphone_.recorder(), request,
                                                    [this] { return *micCal_; }, scratch_);
  co_return capture;
}

QCoro::Task<std::vector<float>> MeasuringSteps::playAndRecord(platform::JobToken token,
                                                              std::shared_ptr<OutputEngine::Measurement> measurement) {
  auto recording =
      co_await SweepMeasurement::playAndRecord(token, output_, microphone_.recorder(), std::move(measurement), scratch_);
  co_return recording;
}

QCoro::Task<std::pair<double, SweepCapture>> MeasuringSteps::autoRange(platform::JobToken token, Speaker speaker,
                                                                       int channel) {
  // The search starts no louder than -20 dBFS: a setting of -12 starts at -20, one of -30 stays at
  // -30.
  double levelDb = std::min(settings_->levelDb, -20.0);
  for (int corrections = 0;; ++corrections) {
    auto capture = co_await measure(token, channel, speaker == Speaker::LFE, std::nullopt, levelDb, std::nullopt, 1.5);
    progress_.showResponse(speaker, capture.response);
    co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
    // After three corrections the fourth capture is returned as it is. Leaving before the next
    // level is computed keeps the returned level the one this capture was played at.
    if (corrections == 3) co_return std::pair{levelDb, std::move(capture)};
    const auto next = SweepMeasurement::nextSweepLevel(levelDb, capture.micPeakDb, capture.snrDb);
    if (!next) co_return std::pair{levelDb, std::move(capture)};
    levelDb = *next;
  }
}

}  // namespace ambio
