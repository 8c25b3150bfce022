/*
 * Builds the gain matrix that folds speakers without a place of their own into those that remain.
 * monitorTaps() sorts the configured speakers into sources and present targets, and fold() follows
 * rule() from each source until it reaches present speakers, multiplying gains on the way. The
 * results are summed per pair of channels and become taps, whose channels monitorChannels() then
 * lists. Channels are 1-based in the configuration and 0-based in the taps.
 */
#include "audio/engine/RenderRouting.h"

#include <algorithm>
#include <map>

#include "audio/model/SpeakerConfig.h"

namespace ambio::RenderRouting {
namespace {

using S = Speaker;

// One step of a speaker's rule: its targets with their gains, in order.
Fold rule(Speaker speaker, const std::set<Speaker>& present) {
  const auto has = [&](Speaker s) { return present.count(s) > 0; };
  switch (speaker) {
    case S::L:
    case S::R: return {};
    case S::C: return {{S::L, kFoldGain}, {S::R, kFoldGain}};
    case S::LFE: return {{S::L, 0.5f}, {S::R, 0.5f}};
    case S::Ls: return {{S::L, kFoldGain}};
    case S::Rs: return {{S::R, kFoldGain}};
    // The rears go to the sides at full gain, and fold() carries them on if the sides are absent
    // too: in stereo, Lrs reaches L at 1.0 × 0.7071.
    case S::Lrs: return {{S::Ls, 1.0f}};
    case S::Rrs: return {{S::Rs, 1.0f}};
    case S::Ltf: return {{S::L, kFoldGain}};
    case S::Rtf: return {{S::R, kFoldGain}};
    case S::Ltr:
      // The first present speaker wins, and the last choice may itself be absent. With only L and
      // R present, Ltr goes through Ls to L at 0.7071 × 0.7071, about 0.5.
      if (has(S::Ltf)) return {{S::Ltf, 1.0f}};
      if (has(S::Lrs)) return {{S::Lrs, kFoldGain}};
      return {{S::Ls, kFoldGain}};
    case S::Rtr:
      if (has(S::Rtf)) return {{S::Rtf, 1.0f}};
      if (has(S::Rrs)) return {{S::Rrs, kFoldGain}};
      return {{S::Rs, kFoldGain}};
  }
  return {};
}

std::set<Speaker> targetSet(ListenAs mode, const std::vector<Speaker>& onChannel) {
  switch (mode) {
    // In native mode just the layout's own speakers are targets, so the extra ones outside it have
    // to fold.
    case ListenAs::native: return {onChannel.begin(), onChannel.end()};
    case ListenAs::s71: return {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs, S::Lrs, S::Rrs};
    case ListenAs::s51: return {S::L, S::R, S::C, S::LFE, S::Ls, S::Rs};
    case ListenAs::stereo:
    case ListenAs::mono: return {S::L, S::R};
  }
  return {};
}

// The setting's 1-based channel when it lies within 1 … n, else 0.
std::int64_t channelWithin(const SpeakerConfig& config, Speaker speaker, std::int64_t n) {
  const auto it = config.settings.find(speaker);
  if (it == config.settings.end()) return 0;
  const std::int64_t channel = it->second.channel;
  return channel >= 1 && channel <= n ? channel : 0;
}

}  // namespace

Fold fold(Speaker speaker, const std::set<Speaker>& present, int depth) {
  if (present.count(speaker)) return {{speaker, 1.0f}};
  // The present rules end at L or R after at most two steps; this bound stops the recursion should
  // a new rule ever form a loop. A chain that ends at an absent L or R yields no pairs, so that
  // speaker is silent.
  if (depth > 3) return {};
  Fold result;
  for (const auto& [target, gain] : rule(speaker, present))
    for (const auto& [leaf, leafGain] : fold(target, present, depth + 1)) result.emplace_back(leaf, gain * leafGain);
  return result;
}

std::optional<std::vector<Tap>> monitorTaps(const SpeakerConfig& config, ListenAs listenAs,
                                            std::int64_t n) {
  if (n <= 0) return std::nullopt;
  std::vector<Speaker> onChannel;  // the layout's speakers that are on a channel, layout order
  std::set<std::int64_t> used;
  for (Speaker s : config.layout.speakers()) {
    if (const auto channel = channelWithin(config, s, n)) {
      onChannel.push_back(s);
      used.insert(channel);
    }
  }
  std::vector<Speaker> extra;  // speakers outside the layout that still own a free channel
  for (Speaker s : Speaker::allCases()) {
    if (std::find(onChannel.begin(), onChannel.end(), s) != onChannel.end()) continue;
    const auto channel = channelWithin(config, s, n);
    if (channel && !used.count(channel)) extra.push_back(s);
  }
  // Here each speaker would just play on its own channel at gain 1, so no matrix is needed.
  if (listenAs == ListenAs::native && extra.empty()) return std::nullopt;

  const std::set<Speaker> targets = targetSet(listenAs, onChannel);
  std::set<Speaker> present;
  for (Speaker s : onChannel)
    if (targets.count(s)) present.insert(s);
  if (present.empty()) return std::nullopt;

  // Speakers that stay are sources too: fold() returns them at gain 1, which gives them a tap onto
  // their own channel.
  std::vector<Speaker> sources = onChannel;
  sources.insert(sources.end(), extra.begin(), extra.end());
  std::map<std::pair<std::int64_t, std::int64_t>, float> cells;  // (dst, src) → gain
  for (Speaker s : sources) {
    Fold pairs = fold(s, present, 0);
    if (listenAs == ListenAs::mono) {
      // Each pair is split equally between L and R. With both present, C arrives twice on each
      // side at 0.7071 × 0.5, which the sum below turns back into 0.7071, while L alone gives 0.5
      // on both.
      Fold spread;
      for (const auto& [t, g] : pairs) {
        if (present.count(S::L)) spread.emplace_back(S::L, g * 0.5f);
        if (present.count(S::R)) spread.emplace_back(S::R, g * 0.5f);
      }
      pairs = std::move(spread);
    }
    const std::int64_t src = channelWithin(config, s, n) - 1;
    // Adding matters because one source can reach the same destination by several pairs. Targets
    // come from `present`, whose speakers all have a valid channel, so the index is never
    // negative.
    for (const auto& [t, g] : pairs) cells[{channelWithin(config, t, n) - 1, src}] += g;
  }

  std::vector<Tap> taps;
  std::set<std::int64_t> destinations;
  for (const auto& [cell, gain] : cells) {
    destinations.insert(cell.first);
    if (gain != 0) taps.push_back({cell.second, cell.first, gain});
  }
  // A source whose own channel receives nothing still has to be taken out of the mix.
  for (Speaker s : sources) {
    // In stereo with C on channel 3, nothing is sent to index 2, so it gets the tap {2, 2, 0}.
    const std::int64_t channel = channelWithin(config, s, n) - 1;
    if (!destinations.count(channel)) taps.push_back({channel, channel, 0.0f});
  }
  return taps;
}

std::vector<std::int64_t> monitorChannels(const std::vector<Tap>& taps) {
  std::set<std::int64_t> channels;
  for (const Tap& tap : taps) {
    // Taps of gain 0 count as well, which keeps folded-away channels in the list.
    channels.insert(tap.src);
    channels.insert(tap.dst);
  }
  return {channels.begin(), channels.end()};
}

}  // namespace ambio::RenderRouting
