/*
 * Computes what the render cycle does on each output channel. build() assigns speakers to
 * channels, describes each assigned channel with speakerChannel(), and adds the monitor taps; a
 * channel without a speaker keeps its default description. Levels from the configuration pass
 * through limitedDb() before they act as gains.
 */
#include "audio/engine/ChainBuilder.h"

#include <algorithm>
#include <cmath>

#include "audio/engine/RenderRouting.h"
#include "audio/eq/Biquad.h"
#include "audio/eq/ParametricEQ.h"
#include "platform/math/Decibel.h"

namespace ambio::ChainBuilder {
namespace {

// The enabled bands' sections, each band's gain held to the chain's limit.
std::vector<Biquad> sectionsOf(const SpeakerSetting& s) {
  // Works on a copy, so the stored band gains stay as they are.
  std::vector<EQBand> bands = s.eq;
  for (EQBand& band : bands) band.gainDb = limitedDb(band.gainDb);
  return ParametricEQ::coefficients(bands, OutputEngine::kSampleRate);
}

OutputEngine::Chain::Channel speakerChannel(const SpeakerSetting& s, Speaker speaker, const Controls& controls,
                                            float configGain, const InsertLookup& inserts) {
  OutputEngine::Chain::Channel ch;
  ch.active = true;
  std::vector<Biquad> sections;
  // Computed before the bypass check, because the matched bypass needs the average gain of these
  // sections even though it does not filter with them.
  if (s.eqEnabled) sections = sectionsOf(s);
  const double trimDb = limitedDb(s.trimDb);
  if (!controls.bypass) {
    ch.biquads = std::move(sections);
    ch.gain = static_cast<float>(Decibel::toGain(trimDb)) * configGain;
    if (s.invert) ch.gain = -ch.gain;
    ch.delay = delaySamples(s.delayMs);
    for (const auto& slot : s.plugins) {
      if (!inserts) break;
      if (auto plugin = inserts(slot.id)) {
        // The flag is written into the shared plug-in object, so an earlier chain that holds the
        // same object sees it too.
        plugin->bypass.store(slot.bypass, std::memory_order_relaxed);
        ch.plugins.push_back(std::move(plugin));
      }
    }
  } else if (controls.bypassMatched) {
    // Matched bypass drops filters, delay, inversion and plug-ins but keeps the loudness: a trim
    // of -3 dB and an average of +5 dB give +2 dB. The sum is limited again, since 50 + 20 would
    // exceed 60. Plain bypass below ignores trim and master level as well.
    const double averageDb = sections.empty() ? 0.0 : Biquad::averageGainDb(sections, OutputEngine::kSampleRate);
    ch.gain = static_cast<float>(Decibel::toGain(limitedDb(trimDb + averageDb))) * configGain;
  } else {
    ch.gain = 1.0f;
  }
  // Applies in both bypass modes too. An empty solo set mutes nobody; otherwise every speaker
  // outside it is muted, and a speaker's own mute holds even when it is soloed.
  ch.mute = s.mute || (!controls.soloed.empty() && !controls.soloed.count(speaker));
  return ch;
}

}  // namespace

std::vector<std::optional<Speaker>> speakerByChannel(const SpeakerConfig& config, std::int64_t n) {
  std::vector<std::optional<Speaker>> out(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  for (Speaker speaker : config.layout.speakers()) {
    const auto it = config.settings.find(speaker);
    // A speaker without a setting gets channel 0, which the range check rejects. With n = 2,
    // channel 2 fills index 1 and channel 3 is left out.
    const std::int64_t channel = it == config.settings.end() ? 0 : it->second.channel;
    if (channel >= 1 && channel <= n) out[channel - 1] = speaker;
  }
  return out;
}

// NaN is caught first because clamp would hand it back unchanged; infinities end at the limits.
double limitedDb(double db) { return std::isnan(db) ? 0.0 : std::clamp(db, -kLevelLimitDb, kLevelLimitDb); }

std::int64_t delaySamples(double delayMs) {
  const double samples = delayMs / 1000.0 * OutputEngine::kSampleRate;
  // Must precede the cast, since converting NaN to an integer is undefined. For example, 2.5 ms
  // gives 120 samples, 150 ms gives 7200 and is held to 4800, and a negative delay gives 0.
  if (!std::isfinite(samples)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(samples), 0.0, double(OutputEngine::kMaxDelaySamples)));
}

std::shared_ptr<const OutputEngine::Chain> build(const SpeakerConfig& config, const Controls& controls,
                                                 std::int64_t deviceOutChannels, const InsertLookup& inserts) {
  // A negative count becomes 0 and yields a chain without channels.
  const std::int64_t n = std::clamp<std::int64_t>(deviceOutChannels, 0, OutputEngine::kMaxChannels);
  const auto bySpeaker = speakerByChannel(config, n);
  const float configGain = static_cast<float>(Decibel::toGain(limitedDb(config.masterDb)));
  std::vector<OutputEngine::Chain::Channel> channels(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    if (!bySpeaker[i]) continue;
    const auto it = config.settings.find(*bySpeaker[i]);
    const SpeakerSetting setting = it == config.settings.end() ? SpeakerSetting{} : it->second;
    channels[i] = speakerChannel(setting, *bySpeaker[i], controls, configGain, inserts);
  }
  return std::make_shared<const OutputEngine::Chain>(std::move(channels),
                                                     RenderRouting::monitorTaps(config, controls.listenAs, n));
}

}  // namespace ambio::ChainBuilder
