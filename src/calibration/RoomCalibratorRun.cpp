// The bodies of the calibrator's measuring jobs: a calibration run and the subwoofer alignment.
#include <algorithm>
#include <set>

#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "calibration/settings/CalibrationText.h"
#include "calibration/signal/CalibrationResults.h"
#include "platform/async/Background.h"
#include "platform/async/Sleep.h"

namespace ambio {

using platform::Clock;

// The passes of a calibration run, once the microphone stands at the listening position and the
// countdown is over: the level pass and the user's decisions about it, then the frequency pass
// over every microphone point and the computation of the results. A failure or cancellation
// leaves through calibrationRun's failure path.
QCoro::Task<> RoomCalibrator::runPasses(platform::JobToken token, platform::RunCounter::Run run) {
  co_await levelAssistant_.levelPass(token);
  for (;;) {
    progress_.phase.set(Phase::levels());
    progress_.current.set(std::nullopt);
    const LevelChoice choice = co_await levelChoice_.wait(token);
    switch (choice) {
      case LevelChoice::retry:
        progress_.phase.set(Phase::running());
        co_await steps_.countdownToMeasure(token);
        co_await levelAssistant_.levelPass(token);
        break;
      case LevelChoice::check:
        progress_.phase.set(Phase::running());
        co_await steps_.countdownToMeasure(token);
        co_await levelAssistant_.checkLevels(token);
        break;
      case LevelChoice::adjustKnobs:
        co_await levelAssistant_.knobAssistant(token);
        progress_.phase.set(Phase::running());
        co_await steps_.countdownToMeasure(token);
        co_await levelAssistant_.levelPass(token);
        break;
      case LevelChoice::applyOnly:
        // Nothing written is no success: the run ends on the reason instead of the notice.
        if (!applyLevels()) throw Failure(speakers_.config() ? noLevelApplied() : noConfiguration());
        finish();
        progress_.phase.set(Phase::setup());
        progress_.status.set(QString());
        notice_.set(QString::fromUtf8("Niveles aplicados. Puedes calibrar la frecuencia cuando quieras."));
        co_return;
      case LevelChoice::proceed:
        co_await frequencyPass(token, run);
        co_return;
    }
  }
}

// Every speaker at every microphone point. A speaker whose measurement fails costs only that
// measurement; one that gave nothing at point 1 is left out at the later points. A point where
// no measurement at all succeeded ends the run with its failure: the microphone or the interface
// has stopped, and asking the user to move the microphone again would be for nothing.
QCoro::Task<> RoomCalibrator::frequencyPass(platform::JobToken token, platform::RunCounter::Run run) {
  std::map<Speaker, double> sweepLevels;
  std::set<Speaker> heard;
  for (const auto& row : levels())
    if (row.ok) {
      sweepLevels[row.speaker] = row.sweepDb;
      heard.insert(row.speaker);
    }
  const hw::ObjectID micDevice = recorder() ? recorder()->deviceID() : 0;
  const bool timedAgainstReference = !recorder() || micDevice != output_.outDevice();
  // Only a speaker the level pass heard can time the others: a silent one would give every other
  // speaker an arrival read from noise. Without one, no delay can be measured at all; when no
  // main speaker could be measured, the run ends on why, as a point where nothing was measured.
  const auto reference = referenceChannelAmong(heard);
  if (timedAgainstReference && !reference)
    throw Failure(levelAssistant_.mainsUnmeasured().value_or(noTimingReference()));
  progress_.stage.set(Stage::frequency);
  progress_.phase.set(Phase::running());
  std::optional<Speaker> referenceSpeaker;
  for (const auto& [speaker, channel] : targets())
    if (reference && channel == *reference) {
      referenceSpeaker = speaker;
      break;
    }
  // A setting beyond the pattern cannot be measured: there are only so many points.
  const int points = std::clamp(settings_->positions, 1, static_cast<int>(MicPattern::all().size()));
  const auto levelOf = [&](std::optional<Speaker> speaker) {
    const auto it = speaker ? sweepLevels.find(*speaker) : sweepLevels.end();
    return it == sweepLevels.end() ? settings_->levelDb : it->second;
  };
  std::optional<QString> lastError;

  progress_.position.set(1);
  co_await steps_.countdownToMeasure(token);
  for (int p = 1; p <= points; ++p) {
    int measured = 0;
    for (const auto& [speaker, channel] : targets()) {
      token.throwIfCancelled();
      if (p > 1 && !captures_.contains(speaker)) continue;
      progress_.measuring(speaker, QString::fromUtf8("Punto ") + QString::number(p) + QString::fromUtf8(" de ") +
                                       QString::number(settings_->positions) + QString::fromUtf8(" · ") +
                                       speaker.name());
      const auto timing = p == 1 && timedAgainstReference ? reference : std::nullopt;
      std::optional<QString> failure;
      try {
        auto capture = co_await steps_.measure(token, channel, speaker == Speaker::LFE, timing, levelOf(speaker),
                                               levelOf(referenceSpeaker), 3);
        progress_.showResponse(speaker, capture.response);
        if (!isUsable(capture)) failure = speakerUnheard();
        captures_[speaker].push_back(std::move(capture));
        ++measured;
      } catch (const CalibrationFailure& f) {
        lastError = f.message();
        failure = f.message();
      }
      progress_.markDone(speaker, std::move(failure));
      co_await platform::sleepFor(token, Clock::fromMilliseconds(400));
    }
    // Nothing at all measured here (or no speaker to measure): every later point would skip or
    // fail every speaker.
    if (measured == 0) throw Failure(lastError.value_or(QString::fromUtf8("No se pudo medir ningún altavoz.")));
    progress_.markPointDone(p);
    if (p < points) {
      progress_.position.set(p + 1);
      co_await steps_.waitForPosition(token, p + 1);
      co_await steps_.countdownToMeasure(token);
    }
  }

  finish();
  progress_.phase.set(Phase::analyzing());
  progress_.status.set(QString::fromUtf8("Calculando EQ, niveles y retardos…"));

  std::vector<Speaker> order;
  for (const auto& target : targets()) order.push_back(target.first);
  using CalibrationResults::ArrivalBase;
  const auto arrivals = timedAgainstReference ? ArrivalBase::timingReference : ArrivalBase::firstUsable;
  auto inputs = std::make_shared<const std::tuple<std::map<Speaker, std::vector<Capture>>, std::vector<Speaker>, Settings>>(
      captures_, std::move(order), *settings_);
  // The computation is not given up when the run is cancelled meanwhile: its results still show.
  auto computation = platform::inBackground(
      token,
      [inputs, arrivals] {
        return CalibrationResults::compute(std::get<0>(*inputs), std::get<1>(*inputs), std::get<2>(*inputs), arrivals);
      },
      platform::BackgroundWait::UntilDone);
  auto results = co_await computation;
  // A run started since then owns the calibrator's state.
  if (!runs_.isCurrent(run)) co_return;
  std::optional<Speaker> selected;
  if (const auto first = std::ranges::find_if(results, &SpeakerResult::ok); first != results.end())
    selected = first->speaker;
  results_.set(std::move(results));
  selected_.set(selected);
  progress_.phase.set(Phase::results());
  progress_.status.set(QString());
}

// ---- the subwoofer alignment ----

void RoomCalibrator::startSubAlignment() {
  if (*busy_) return;
  auto participants = subAlignTargets();
  if (!participants || !speakers_.config()) return;
  stopMeter();
  busy_.set(true);
  error_.set(std::nullopt);
  applied_.set(false);
  notice_.set(std::nullopt);
  subAlignment_.setResult(std::nullopt);
  subAlignment_.setUseAlt(false);
  // Its own single point and its own sources: nothing of the calibration before shows as done.
  progress_.donePositions.set({});
  progress_.beginPass();
  progress_.stage.set(Stage::sub);
  progress_.phase.set(Phase::running());
  const auto run = runs_.begin();
  task_ = platform::Job::start(this, [this, run, participants = std::move(*participants),
                                      config = *speakers_.config()](platform::JobToken token) {
    return subAlignRun(token, run, participants, config);
  });
}

QCoro::Task<> RoomCalibrator::subAlignRun(platform::JobToken token, platform::RunCounter::Run run,
                                          SubAlignTargets participants, SpeakerConfig config) {
  try {
    auto result = co_await subAlignment_.measure(token, std::move(participants), std::move(config));
    if (!runs_.isCurrent(run)) co_return;
    subAlignment_.setResult(std::move(result));
    progress_.phase.set(Phase::subResults());
    progress_.status.set(QString());
  } catch (const platform::Cancelled&) {
    endRunOnError(run, std::current_exception());
  } catch (const std::exception&) {
    endRunOnError(run, std::current_exception());
  }
}

}  // namespace ambio
