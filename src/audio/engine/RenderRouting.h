#pragma once
// The listen-as fold-down: which speakers fold into which, and the matrix of taps the render
// cycle applies. Pure functions on values, callable from any thread.
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "audio/model/ListenAs.h"
#include "audio/model/Speaker.h"

namespace ambio {

struct SpeakerConfig;

namespace RenderRouting {

// Adds gain × the source channel's pre-fold sample to the destination channel (0-based).
struct Tap {
  std::int64_t src = 0;
  std::int64_t dst = 0;
  float gain = 0;
  friend bool operator==(const Tap&, const Tap&) = default;
};

// The nearest 32-bit float to 0.7071, the fold gain of centre, surrounds and heights.
inline constexpr float kFoldGain = 0.7071f;

using Fold = std::vector<std::pair<Speaker, float>>;

// The pairs (speaker, gain) into which one speaker folds, given the speakers present.
Fold fold(Speaker speaker, const std::set<Speaker>& present, int depth = 0);

// The fold-down taps of a configuration on n output channels for a listen-as mode, or none
// when nothing folds.
std::optional<std::vector<Tap>> monitorTaps(const SpeakerConfig& config, ListenAs listenAs,
                                            std::int64_t outChannels);

// Every channel that is the source or destination of some tap, ascending, without repeats.
std::vector<std::int64_t> monitorChannels(const std::vector<Tap>& taps);

}  // namespace RenderRouting
}  // namespace ambio
