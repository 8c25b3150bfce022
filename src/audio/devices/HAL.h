#pragma once
// Small stateless readers of audio device properties. Every reader turns a failure into a
// neutral value (an empty list, 0, no value) and never reports an error. They keep no state
// and may run on any thread: the main thread and the capture queue both use them.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/hardware/AudioHardware.h"

namespace ambio::HAL {

namespace hw = platform::hw;
using ObjectID = hw::ObjectID;

// A property of the main element in a scope.
constexpr hw::PropertyAddress address(std::uint32_t selector, std::uint32_t scope = hw::kScopeGlobal,
                                      std::uint32_t element = hw::kElementMain) {
  return {selector, scope, element};
}

// Calls the handler on the main thread after each change of the property. Listeners are never
// removed: a handler that outlives its owner must hold the owner weakly.
void listen(ObjectID object, const hw::PropertyAddress& address, std::function<void()> handler);

// An array of object ids; only the entries the read actually returned.
std::vector<ObjectID> getIDs(ObjectID object, const hw::PropertyAddress& address);

// The device whose UID equals uid exactly; none when no device has it.
std::optional<ObjectID> deviceWithUID(const QString& uid);

// The total channel count of the device's streams in a scope.
int channelCount(ObjectID device, std::uint32_t scope);

std::optional<QString> getString(ObjectID object, const hw::PropertyAddress& address);
std::optional<std::uint32_t> getUInt32(ObjectID object, const hw::PropertyAddress& address);

// The device's nominal sample rate; none when it is unreadable or not a finite number.
std::optional<double> nominalSampleRate(ObjectID device);

// Channel labels of the preferred output layout, one per channel description; empty for a
// layout given only by tag or bitmap.
std::vector<std::uint32_t> outputLayoutLabels(ObjectID device);

// The name of a channel (1-based element) in a scope; no value when unreadable or empty.
std::optional<QString> channelName(ObjectID device, std::uint32_t scope, std::uint32_t channel);
inline std::optional<QString> inputChannelName(ObjectID device, std::uint32_t channel) {
  return channelName(device, hw::kScopeInput, channel);
}

// Device latency in a scope plus the latency of its first stream there; neither the safety
// offset nor the buffer size. Each unreadable part counts 0.
std::int64_t latencyFrames(ObjectID device, std::uint32_t scope);

// The preferred stereo pair of output channels.
std::optional<std::array<std::uint32_t, 2>> stereoPair(ObjectID device);

}  // namespace ambio::HAL
