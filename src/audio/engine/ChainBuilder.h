#pragma once
// Turns a speaker configuration and the coordinator's live controls into the render cycle's
// processing chain. Pure functions on values; the coordinator calls them on the main thread.
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "audio/engine/OutputEngine.h"
#include "audio/model/ListenAs.h"
#include "audio/model/Speaker.h"
#include "audio/model/SpeakerConfig.h"

namespace ambio::ChainBuilder {

// The coordinator's controls that shape a chain.
struct Controls {
  bool bypass = false;
  bool bypassMatched = false;
  std::set<Speaker> soloed = {};
  ListenAs listenAs = ListenAs::native;
};

// The loaded effect of a plug-in slot, or none while it is not loaded.
using InsertLookup = std::function<std::shared_ptr<RenderInsert>(const QUuid& slotID)>;

// Entry i names the speaker on output channel i + 1; a later speaker of the layout that names
// the same channel replaces an earlier one. Settings of speakers outside the layout play no part.
std::vector<std::optional<Speaker>> speakerByChannel(const SpeakerConfig& config, std::int64_t outChannels);

// A delay in milliseconds as whole samples at 48000 Hz, rounded half away from zero and held to
// 0 … 4800. A delay that is not a finite number gives 0.
std::int64_t delaySamples(double delayMs);

// The widest level the chain applies for a trim, a band's gain or the configuration's master
// level, in dB either way. Far beyond any real use, yet a level imported or stored beyond it
// (any finite number passes a file) cannot blast the speakers; the stored value stays as it is.
inline constexpr double kLevelLimitDb = 60.0;

// A level as the chain applies it: held to ±kLevelLimitDb; a level that is not a number gives 0.
double limitedDb(double db);

// The chain for a device with deviceOutChannels outputs (at most 64 are described).
std::shared_ptr<const OutputEngine::Chain> build(const SpeakerConfig& config, const Controls& controls,
                                                 std::int64_t deviceOutChannels, const InsertLookup& inserts = {});

}  // namespace ambio::ChainBuilder
