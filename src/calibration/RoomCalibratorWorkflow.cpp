/*
 * Starts, cancels and ends the calibrator's jobs, and holds the bodies of the calibration run and
 * the microphone test. A start claims busy_, takes a new run from runs_ and launches a coroutine
 * kept in task_; the user's answers reach a waiting job through chooseLevels and confirmPosition.
 * A job may still be unwinding when a newer one has begun, so the failure handlers check that
 * their run is current before they touch shared state. finish() is the common release of the
 * devices and busy_; phase and status are left to its callers.
 */
#include <algorithm>
#include <cmath>

#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/async/Sleep.h"
#include "platform/math/Decibel.h"

namespace ambio {

using platform::Clock;

namespace {

// An exception_ptr can only be inspected by rethrowing it. The first matching handler wins, so the
// two specific types must stand before std::exception. The pointer must not be null; the callers
// pass std::current_exception() from inside a handler.
QString describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CalibrationFailure& f) {
    return f.message();
  } catch (const MicRecorder::Failure& f) {
    return f.description();
  } catch (const std::exception& f) {
    return QString::fromUtf8(f.what());
  }
}

bool isCancellation(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const platform::Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// ---- starting and stopping ----

void RoomCalibrator::start() {
  if (*busy_) return;
  stopMeter();
  busy_.set(true);
  error_.set(std::nullopt);
  applied_.set(false);
  notice_.set(std::nullopt);
  captures_.clear();
  results_.set({});
  progress_.clear();
  levelAssistant_.clear();
  // A stored number of points that the pattern does not offer is replaced by 3 before the job
  // reads it.
  if (!MicPattern::isOption(settings_->positions)) editSettings([](Settings& s) { s.positions = 3; });
  progress_.phase.set(Phase::running());
  // Taken before the job starts, so the coroutine carries its own run as a by-value parameter and
  // can later tell whether it has been superseded.
  const auto run = runs_.begin();
  task_ = platform::Job::start(this, [this, run](platform::JobToken token) { return calibrationRun(token, run); });
}

// Each place where a job may be waiting is told separately: the task, the position wait, and the
// level choice, whose Cancelled leaves runPasses through calibrationRun's handler. finish()
// releases the devices here, so a later endRunOnError for the same run may repeat it.
void RoomCalibrator::cancel() {
  progress_.countdown.set(std::nullopt);
  levelAssistant_.setKnobAction(KnobAction::finish);
  task_.cancel();
  steps_.cancelWait();
  levelChoice_.fail(std::make_exception_ptr(platform::Cancelled{}));
  finish();
  // Results already on show survive a cancellation; any other phase falls back to setup.
  if (progress_.phase->kind() != Phase::Kind::results) progress_.phase.set(Phase::setup());
  progress_.status.set(QString());
}

// Clears only what is shown: it stops no job, and the captures stay until the next start().
void RoomCalibrator::reset() {
  progress_.phase.set(Phase::setup());
  results_.set({});
  applied_.set(false);
}

void RoomCalibrator::finish() {
  output_.endMeasuring();
  microphone_.close();
  busy_.set(false);
  progress_.current.set(std::nullopt);
  stopMeter();
}

void RoomCalibrator::chooseLevels(LevelChoice choice) { levelChoice_.resume(choice); }

void RoomCalibrator::confirmPosition() { steps_.confirmPosition(); }

void RoomCalibrator::endRunOnError(platform::RunCounter::Run run, std::exception_ptr failure) {
  if (!runs_.isCurrent(run)) return;  // a newer run has started since; leave it alone
  finish();
  progress_.phase.set(Phase::setup());
  // A cancellation was asked for, so it returns to setup without an error message.
  if (!isCancellation(failure)) error_.set(describe(failure));
  progress_.status.set(QString());
}

// ---- a calibration run ----

QCoro::Task<> RoomCalibrator::calibrationRun(platform::JobToken token, platform::RunCounter::Run run) {
  try {
    co_await steps_.prepare(token);
    progress_.stage.set(Stage::level);
    progress_.position.set(1);
    co_await steps_.waitForPosition(token, 1);
    co_await steps_.countdownToMeasure(token);
    // Nothing follows this call because runPasses ends its successful paths itself, finish()
    // included.
    co_await runPasses(token, run);
  } catch (const platform::Cancelled&) {
    endRunOnError(run, std::current_exception());
  } catch (const std::exception&) {
    endRunOnError(run, std::current_exception());
  }
}

// ---- the microphone test ----

void RoomCalibrator::runProbe() {
  if (*busy_) return;
  stopMeter();
  busy_.set(true);
  error_.set(std::nullopt);
  probe_.set(std::nullopt);
  progress_.status.set(QString::fromUtf8("Midiendo el ruido de la sala…"));
  const auto run = runs_.begin();
  task_ = platform::Job::start(this, [this, run](platform::JobToken token) { return probeRun(token, run); });
}

QCoro::Task<> RoomCalibrator::probeRun(platform::JobToken token, platform::RunCounter::Run run) {
  try {
    co_await steps_.prepare(token);
    if (!recorder()) throw Failure("El micrófono no está grabando.");
    // 1.2 s is longer than the 48000 samples read back below, which are one second at 48 kHz.
    co_await platform::sleepFor(token, Clock::fromMilliseconds(1200));

    const double written = recorder()->stamps().written;
    const auto noise = recorder()->read(written - 48000, 48000).value_or(std::vector<float>{});
    double power = 0;
    for (const float x : noise) power += static_cast<double>(x) * x;
    // Samples alternating between 0.5 and -0.5 average a power of 0.25, so the rms is 0.5 whatever
    // their number. When nothing could be read, the rms is 0 instead of a division by zero.
    const double rms = noise.empty() ? 0 : std::sqrt(power / static_cast<double>(noise.size()));
    const double noiseDb = Decibel::fromGain(rms, -120.0);

    const auto reference = referenceChannel();
    std::optional<std::pair<Speaker, int>> target;
    for (const auto& t : targets())
      if (reference && t.second == *reference) {
        target = t;
        break;
      }
    if (!target) throw Failure("No hay altavoces asignados.");
    progress_.status.set(QString::fromUtf8("Barrido de prueba en ") + target->first.name() + QString::fromUtf8("…"));
    progress_.current.set(target->first);

    // The verdict uses only the peak and the signal-to-noise ratio, so no timing reference is
    // passed.
    const auto capture =
        co_await steps_.measure(token, target->second, false, std::nullopt, settings_->levelDb, std::nullopt, 3);
    finish();
    probe_.set(Calibration::probeVerdict(capture.micPeakDb, capture.snrDb, noiseDb));
    progress_.status.set(QString());
    // Must come after finish(), which closes the microphone and stops the meter.
    if (!token.isCancelled()) startMeter();
  } catch (const platform::Cancelled&) {
    // Does not go through endRunOnError, which would also set the phase; runProbe leaves that as
    // it was.
    if (runs_.isCurrent(run)) {
      finish();
      progress_.status.set(QString());
    }
  } catch (const std::exception&) {
    if (runs_.isCurrent(run)) {
      finish();
      error_.set(describe(std::current_exception()));
      progress_.status.set(QString());
      if (!token.isCancelled()) startMeter();
    }
  }
}

}  // namespace ambio
