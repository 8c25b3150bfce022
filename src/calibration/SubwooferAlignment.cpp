/*
 * Measures the subwoofer and the chosen main speakers in one recording and turns the analysis into
 * delay and polarity settings. participants() picks who plays; measure() finds each one's sweep
 * level, plays the sweeps at a fixed spacing and has the recording analysed in the background. The
 * caller keeps the proposal through setResult(), and appliedTo() writes it, or its alternative,
 * into a copy of a configuration. The played speakers, their levels and the analysis sources share
 * one index order with the subwoofer first, which ties each source to its place in the recording.
 */
#include "calibration/SubwooferAlignment.h"

#include <algorithm>
#include <cmath>

#include "audio/store/SpeakerStore.h"
#include "calibration/MeasuringSteps.h"
#include "calibration/RoomCalibrator.h"
#include "platform/async/Background.h"
#include "platform/math/Decibel.h"
#include "platform/text/Format.h"

namespace ambio {

namespace {

// Limits both the allowance given to the analysis and the delays appliedTo() writes.
constexpr double kMaxDelayMs = 50;
// The alternative never delays the other speakers by more than this.
constexpr double kMostMainsShiftMs = 40;
// Silence after each source's sweep before the next one starts: 1.2 s.
constexpr std::int64_t kGapSilence = 57600;

bool isFront(Speaker s) { return s == Speaker::L || s == Speaker::R || s == Speaker::C; }

// A speaker without an entry counts as having default settings; the configuration is not changed
// by looking.
SpeakerSetting settingOf(const SpeakerConfig& config, Speaker speaker) {
  const auto it = config.settings.find(speaker);
  return it == config.settings.end() ? SpeakerSetting{} : it->second;
}

// sweepDb must hold one level for each played speaker, in the same order. The subwoofer's trim
// goes in less the LFE offset: a trim of -2 dB with an offset of 10 dB becomes -12 dB. Bands of a
// disabled EQ are left out, as if there were none.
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
  // Looks at the whole layout, not just the measured speakers, because appliedTo() shifts them
  // all. With a largest delay of 15 ms the allowance is 35 ms; with 5 ms the remaining 45 is cut
  // to 40; at 50 ms or more it is 0.
  std::optional<double> most;
  for (const Speaker speaker : config.layout.speakers())
    if (speaker != Speaker::LFE) most = std::max(most.value_or(0), settingOf(config, speaker).delayMs);
  const double allowance = most ? std::max(0.0, kMaxDelayMs - *most) : kMaxDelayMs;
  return std::min(allowance, kMostMainsShiftMs);
}

}  // namespace

std::optional<SubwooferAlignment::Participants> SubwooferAlignment::participants(
    const std::vector<std::pair<Speaker, int>>& targets) {
  const auto sub = std::ranges::find(targets, Speaker(Speaker::LFE), &std::pair<Speaker, int>::first);
  if (sub == targets.end()) return std::nullopt;
  std::vector<std::pair<Speaker, int>> mains;
  std::ranges::copy_if(targets, std::back_inserter(mains), [](const auto& t) { return isFront(t.first); });
  if (mains.empty()) {
    const auto other = std::ranges::find_if(
        targets, [](const auto& t) { return t.first != Speaker::LFE && !t.first.isHeight(); });
    if (other != targets.end()) mains.push_back(*other);
  }
  if (mains.empty()) return std::nullopt;
  return Participants{*sub, std::move(mains)};
}

void SubwooferAlignment::setResult(std::optional<SubAlign::Result> result) { result_.set(std::move(result)); }

QCoro::Task<SubAlign::Result> SubwooferAlignment::measure(platform::JobToken token, Participants participants,
                                                         SpeakerConfig config) {
  RunProgress& progress = calibrator_.progress();
  co_await steps_.prepare(token);
  progress.position.set(1);
  co_await steps_.waitForPosition(token, 1);
  co_await steps_.countdownToMeasure(token);

  // The subwoofer goes first; sweepDb, the entries and the sources all follow this order.
  std::vector<std::pair<Speaker, int>> played{participants.sub};
  played.insert(played.end(), participants.mains.begin(), participants.mains.end());
  std::vector<double> sweepDb;
  progress.beginPass();
  for (const auto& [speaker, channel] : played) {
    progress.measuring(speaker, QString::fromUtf8("Nivel · ") + speaker.name());
    const auto ranged = co_await steps_.autoRange(token, speaker, channel);
    sweepDb.push_back(ranged.first);
    progress.markDone(speaker);
  }
  progress.current.set(std::nullopt);
  progress.status.set(QString::fromUtf8("Midiendo el subwoofer y los altavoces frontales…"));

  MeasureDSP::Sweep sweep(10, 22000, 3, 1);
  // Counted from one sweep's start to the next: 144000 samples of sweep plus 57600 of silence make
  // 201600. Entry i starts at i * gap, so the third speaker starts at sample 403200, and the
  // analysis gets the same gap to find it.
  const auto gap = static_cast<std::int64_t>(sweep.samples.size()) + kGapSilence;
  std::vector<OutputEngine::Measurement::Entry> entries;
  // Participants carry 1-based channels and the entries take 0-based ones, hence the - 1.
  for (std::size_t i = 0; i < played.size(); ++i)
    entries.push_back({played[i].second - 1, static_cast<std::int64_t>(i) * gap,
                       static_cast<float>(Decibel::toGain(sweepDb[i]))});
  auto measurement = std::make_shared<OutputEngine::Measurement>(sweep.samples, std::move(entries), false);
  auto recording = co_await steps_.playAndRecord(token, std::move(measurement));

  // The recording is complete, so the devices and busy_ are released before the analysis. A new
  // run can therefore start meanwhile, which is why subAlignRun checks its run before storing the
  // result.
  calibrator_.finish();
  progress.phase.set(Calibration::Phase::analyzing());
  progress.status.set(QString::fromUtf8("Calculando la alineación…"));

  auto sources = sourcesFor(played, sweepDb, config, calibrator_.settings().lfeOffset());
  const double allowanceMs = mainsShiftAllowanceMs(config);
  // Shared and const, so the background work keeps the recording alive without copying it or
  // referring to this coroutine's frame.
  auto inputs = std::make_shared<const std::pair<std::vector<float>, std::vector<SubAlign::Source>>>(
      std::move(recording), std::move(sources));
  auto analysis = platform::inBackground(token, [inputs, gap, allowanceMs, scratch = steps_.analysisScratch()] {
    return scratch->use([&](MeasureDSP::Scratch& set) {
      return SubAlign::analyze(inputs->first, gap, inputs->second, allowanceMs, set);
    });
  });
  auto result = co_await analysis;
  co_return result;
}

SpeakerConfig SubwooferAlignment::appliedTo(SpeakerConfig config) const {
  if (!*result_) return config;
  const SubAlign::Result& result = **result_;
  SpeakerSetting& sub = config.settings[Speaker::LFE];
  // With the alternative chosen but none in the result, the main proposal is applied.
  if (*useAlt_ && result.alt) {
    sub.delayMs = result.alt->subDelayMs;
    sub.invert = result.alt->inverted;
    // Every speaker but the subwoofer moves by the same amount, measured or not, so their timing
    // among themselves holds apart from rounding and the cap.
    for (const Speaker speaker : config.layout.speakers()) {
      if (speaker == Speaker::LFE) continue;
      SpeakerSetting& main = config.settings[speaker];
      // Rounded to 0.1 ms first and capped after: 12.34 + 5.5 gives 17.8, while 20 + 40 stops at
      // 50. The cap also holds when this configuration has longer delays than the one measured.
      main.delayMs = std::min(platform::roundHalfAway(main.delayMs + result.alt->mainsDelayMs, 0.1), kMaxDelayMs);
    }
  } else {
    sub.delayMs = result.delayMs;
    sub.invert = result.inverted;
  }
  return config;
}

}  // namespace ambio
