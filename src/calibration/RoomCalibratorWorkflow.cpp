#include <algorithm>
#include <cmath>

#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/async/Sleep.h"
#include "platform/math/Decibel.h"

namespace ambio {

using platform::Clock;

namespace {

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
  if (!MicPattern::isOption(settings_->positions)) editSettings([](Settings& s) { s.positions = 3; });
  progress_.phase.set(Phase::running());
  const auto run = runs_.begin();
  task_ = platform::Job::start(this, [this, run](platform::JobToken token) { return calibrationRun(token, run); });
}

void RoomCalibrator::cancel() {
  progress_.countdown.set(std::nullopt);
  levelAssistant_.setKnobAction(KnobAction::finish);
  task_.cancel();
  continuation_.fail(std::make_exception_ptr(platform::Cancelled{}));
  levelChoice_.fail(std::make_exception_ptr(platform::Cancelled{}));
  finish();
  if (progress_.phase->kind() != Phase::Kind::results) progress_.phase.set(Phase::setup());
  progress_.status.set(QString());
}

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

void RoomCalibrator::confirmPosition() { continuation_.resume(); }

void RoomCalibrator::endRunOnError(platform::RunCounter::Run run, std::exception_ptr failure) {
  if (!runs_.isCurrent(run)) return;  // a newer run has started since; leave it alone
  finish();
  progress_.phase.set(Phase::setup());
  if (!isCancellation(failure)) error_.set(describe(failure));
  progress_.status.set(QString());
}

// ---- the steps of a job ----

QCoro::Task<> RoomCalibrator::waitForPosition(platform::JobToken token, int point) {
  progress_.phase.set(Phase::waitingForPosition(point));
  progress_.current.set(std::nullopt);
  microphone_.runMeter();
  co_await continuation_.wait(token);
  stopMeter();
  progress_.phase.set(Phase::running());
}

QCoro::Task<> RoomCalibrator::countdownToMeasure(platform::JobToken token) {
  // Every countdown leads into a pass (or a point) of its own: from its first second the
  // progress, the chips and the map show nothing of the one before.
  progress_.beginPass();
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
    if (n < 2) break;
    --n;
  }
  progress_.countdown.set(std::nullopt);
}

QCoro::Task<RoomCalibrator::Capture> RoomCalibrator::measure(platform::JobToken token, int channel, bool lfe,
                                                             std::optional<int> timingReference, double levelDb,
                                                             std::optional<double> refLevelDb, double seconds) {
  const SweepMeasurement::Request request{channel, lfe, timingReference, levelDb, refLevelDb, seconds};
  auto capture = co_await SweepMeasurement::measure(token, output_, recorder(), request,
                                                    [this] { return *micCal_; });
  co_return capture;
}

QCoro::Task<std::vector<float>> RoomCalibrator::playAndRecord(platform::JobToken token,
                                                              std::shared_ptr<OutputEngine::Measurement> measurement) {
  auto recording = co_await SweepMeasurement::playAndRecord(token, output_, recorder(), std::move(measurement));
  co_return recording;
}

QCoro::Task<std::pair<double, RoomCalibrator::Capture>> RoomCalibrator::autoRange(platform::JobToken token,
                                                                                  Speaker speaker, int channel) {
  double levelDb = std::min(settings_->levelDb, -20.0);
  for (int corrections = 0;; ++corrections) {
    auto capture = co_await measure(token, channel, speaker == Speaker::LFE, std::nullopt, levelDb, std::nullopt, 1.5);
    progress_.showResponse(speaker, capture.response);
    co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
    if (corrections == 3) co_return std::pair{levelDb, std::move(capture)};
    const auto next = SweepMeasurement::nextSweepLevel(levelDb, capture.micPeakDb, capture.snrDb);
    if (!next) co_return std::pair{levelDb, std::move(capture)};
    levelDb = *next;
  }
}

// ---- a calibration run ----

QCoro::Task<> RoomCalibrator::calibrationRun(platform::JobToken token, platform::RunCounter::Run run) {
  try {
    co_await prepare(token);
    progress_.stage.set(Stage::level);
    progress_.position.set(1);
    co_await waitForPosition(token, 1);
    co_await countdownToMeasure(token);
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
    co_await prepare(token);
    if (!recorder()) throw Failure("El micrófono no está grabando.");
    co_await platform::sleepFor(token, Clock::fromMilliseconds(1200));

    const double written = recorder()->stamps().written;
    const auto noise = recorder()->read(written - 48000, 48000).value_or(std::vector<float>{});
    double power = 0;
    for (const float x : noise) power += static_cast<double>(x) * x;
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

    const auto capture = co_await measure(token, target->second, false, std::nullopt, settings_->levelDb, std::nullopt, 3);
    finish();
    probe_.set(Calibration::probeVerdict(capture.micPeakDb, capture.snrDb, noiseDb));
    progress_.status.set(QString());
    if (!token.isCancelled()) startMeter();
  } catch (const platform::Cancelled&) {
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
