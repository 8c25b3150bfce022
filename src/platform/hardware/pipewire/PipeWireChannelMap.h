#pragma once
// Which speaker position each channel of the capture sink carries. A program playing into the
// sink is mixed by PipeWire onto these positions exactly as it would be onto the interface's own,
// so a 5.1 or 7.1 programme lands channel for channel on the speakers it names, and stereo on
// the channels named FL and FR.
//
// Pure functions on values; PipeWire's position names ("FL", "TRR", "AUX3").
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambio::platform::hw::pipewire::channelmap {

// The position a channel label of a speaker layout names; empty for a label without one (an
// unassigned channel).
std::string positionOfLabel(std::uint32_t label);

// The capture sink's positions for an interface of `channels` outputs, channel 1 first:
// - the stored layout's labels where one is stored (`storedLabels` non-null), else the positions
//   the interface's own ports name;
// - a channel neither names (or whose position an earlier channel already took) takes the next
//   position not yet taken of the usual order FL FR FC LFE RL RR SL SR TFL TFR TRL TRR (then FLC
//   FRC RC TC TFC TRC), or, when a stored layout leaves it without a speaker, of positions
//   programs hardly ever play (FLW FRW …); beyond all of those an AUX position;
// - a stored stereo pair (1-based channels) carries FL and FR, exchanged with what was there.
// Every position appears once: PipeWire's channel mixing takes a position to be one channel.
std::vector<std::string> capturePositions(int channels, const std::vector<std::string>& interfacePositions,
                                          const std::vector<std::uint32_t>* storedLabels,
                                          std::optional<std::array<std::uint32_t, 2>> storedPair);

}  // namespace ambio::platform::hw::pipewire::channelmap
