// The subwoofer alignment job: the subwoofer and the front speakers each play the calibration
// sweep in turn within one recording, and the summation analysis proposes the subwoofer's delay
// and polarity, or delaying the other speakers instead.
#include <algorithm>
#include <cmath>

#include "audio/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/async/Background.h"

namespace ambio {

namespace {

constexpr double kMaxDelayMs = 50;
// The alternative never delays the other speakers by more than this.
constexpr double kMostMainsShiftMs = 40;
// Silence after each source's sweep before the next one starts: 1.2 s.
constexpr std::int64_t kGapSilence = 57600;

bool isFront(Speaker s) { return s == Speaker::L || s == Speaker::R || s == Speaker::C; }

SpeakerSetting settingOf(const SpeakerConfig& config, Speaker speaker) {
  const auto it = config.settings.find(speaker);
  return it == config.settings.end() ? SpeakerSetting{} : it->second;
}

std::vector<SubAlign::Source> sourcesFor(const std::vector<std::pair<Speaker, int>>& played,
                                         const std::vector<double>& sweepDb, const SpeakerConfig& config,
                                         double lfeOffsetDb) {
  std::vector<SubAlign::Source> sources;
  for (std::size_t i = 0; i < played.size(); ++i) {
    const Speaker speaker = played[i].first;
    const SpeakerSetting s = settingOf(config, speaker);
    const bool isSub = speaker == Speaker::LFE;
    sources.push_back({.isSub = isSub,
                       .sweepDb = sweepDb[i],
                       .trimDb = isSub ? s.trimDb - lfeOffsetDb : s.trimDb,
                       .eq = s.eqEnabled ? s.eq : std::vector<EQBand>{},
                       .delayMs = s.delayMs,
                       .invert = s.invert});
  }
  return sources;
}

// How far the alternative may delay the other speakers: what is left below the delay limit by
// the most delayed of them.
double mainsShiftAllowanceMs(const SpeakerConfig& config) {
  std::optional<double> most;
  for (const Speaker speaker : config.layout.speakers())
    if (speaker != Speaker::LFE) most = std::max(most.value_or(0), settingOf(config, speaker).delayMs);
  const double allowance = most ? std::max(0.0, kMaxDelayMs - *most) : kMaxDelayMs;
  return std::min(allowance, kMostMainsShiftMs);
}

}  // namespace

std::optional<RoomCalibrator::SubAlignTargets> RoomCalibrator::subAlignTargets() const {
  const auto list = targets();
  const auto sub = std::ranges::find(list, Speaker(Speaker::LFE), &std::pair<Speaker, int>::first);
  if (sub == list.end()) return std::nullopt;
  std::vector<std::pair<Speaker, int>> mains;
  std::ranges::copy_if(list, std::back_inserter(mains), [](const auto& t) { return isFront(t.first); });
  if (mains.empty()) {
    const auto other = std::ranges::find_if(
        list, [](const auto& t) { return t.first != Speaker::LFE && !t.first.isHeight(); });
    if (other != list.end()) mains.push_back(*other);
  }
  if (mains.empty()) return std::nullopt;
  return SubAlignTargets{*sub, std::move(mains)};
}

void RoomCalibrator::startSubAlignment() {
  if (*busy_) return;
  auto participants = subAlignTargets();
  if (!participants || !speakers_.config()) return;
  stopMeter();
  busy_.set(true);
  error_.set(std::nullopt);
  applied_.set(false);
  notice_.set(std::nullopt);
  subResult_.set(std::nullopt);
  subUseAlt_.set(false);
  // Its own single point and its own sources: nothing of the calibration before shows as done.
  donePositions_.set({});
  beginPass();
  stage_.set(Stage::sub);
  phase_.set(Phase::running());
  const auto run = runs_.begin();
  task_ = platform::Job::start(this, [this, run, targets = std::move(*participants),
                                      config = *speakers_.config()](platform::JobToken token) {
    return subAlignRun(token, run, targets, config);
  });
}

QCoro::Task<> RoomCalibrator::subAlignRun(platform::JobToken token, platform::RunCounter::Run run,
                                          SubAlignTargets participants, SpeakerConfig config) {
  try {
    co_await prepare(token);
    position_.set(1);
    co_await waitForPosition(token, 1);
    co_await countdownToMeasure(token);

    std::vector<std::pair<Speaker, int>> played{participants.sub};
    played.insert(played.end(), participants.mains.begin(), participants.mains.end());
    std::vector<double> sweepDb;
    beginPass();
    for (const auto& [speaker, channel] : played) {
      current_.set(speaker);
      status_.set(QString::fromUtf8("Nivel · ") + speaker.name());
      const auto ranged = co_await autoRange(token, speaker, channel);
      sweepDb.push_back(ranged.first);
      markDone(speaker);
    }
    current_.set(std::nullopt);
    status_.set(QString::fromUtf8("Midiendo el subwoofer y los altavoces frontales…"));

    MeasureDSP::Sweep sweep(10, 22000, 3, 1);
    const auto gap = static_cast<std::int64_t>(sweep.samples.size()) + kGapSilence;
    std::vector<OutputEngine::Measurement::Entry> entries;
    for (std::size_t i = 0; i < played.size(); ++i)
      entries.push_back({played[i].second - 1, static_cast<std::int64_t>(i) * gap,
                         static_cast<float>(std::pow(10.0, sweepDb[i] / 20))});
    auto measurement = std::make_shared<OutputEngine::Measurement>(sweep.samples, std::move(entries), false);
    auto recording = co_await playAndRecord(token, std::move(measurement));

    finish();
    phase_.set(Phase::analyzing());
    status_.set(QString::fromUtf8("Calculando la alineación…"));

    auto sources = sourcesFor(played, sweepDb, config, settings_->lfeOffset());
    const double allowanceMs = mainsShiftAllowanceMs(config);
    auto inputs = std::make_shared<const std::pair<std::vector<float>, std::vector<SubAlign::Source>>>(
        std::move(recording), std::move(sources));
    auto analysis = platform::inBackground(token, [inputs, gap, allowanceMs] {
      return SubAlign::analyze(inputs->first, gap, inputs->second, allowanceMs);
    });
    auto result = co_await analysis;
    if (!runs_.isCurrent(run)) co_return;
    subResult_.set(std::move(result));
    phase_.set(Phase::subResults());
    status_.set(QString());
  } catch (const platform::Cancelled&) {
    endRunOnError(run, std::current_exception());
  } catch (const std::exception&) {
    endRunOnError(run, std::current_exception());
  }
}

}  // namespace ambio
