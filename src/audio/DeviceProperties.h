#pragma once
// The few device properties the engine and the coordinator read: the device list, UIDs,
// nominal rates, channel counts, the default output and the I/O callback's stream usage.
// Failed reads give neutral values (no device, no UID, 0 channels).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hardware/AudioHardware.h"

namespace ambio::DeviceProperties {

namespace hw = platform::hw;

std::vector<hw::ObjectID> deviceIDs();
std::optional<std::string> uid(hw::ObjectID device);
std::optional<double> nominalSampleRate(hw::ObjectID device);
// Channels of all streams of the device in the scope (hw::kScopeOutput or hw::kScopeInput).
std::int64_t channelCount(hw::ObjectID device, std::uint32_t scope);
// The system default output device, 0 when unreadable.
hw::ObjectID defaultOutputDevice();
// Turns every input stream of an I/O callback off; failures are ignored.
void switchInputStreamsOff(hw::ObjectID device, hw::IOProcID proc);

}  // namespace ambio::DeviceProperties
