/*
 * Reads audio device properties through addresses made of a property, a scope and an element.
 * Fixed-size values take one call; variable-length ones first ask for the byte size, then fetch
 * into a buffer of that size. Turning input streams off goes one step further and writes the
 * fetched structure back.
 */
#include "audio/DeviceProperties.h"

#include <cstring>

namespace ambio::DeviceProperties {

std::vector<hw::ObjectID> deviceIDs() {
  const hw::PropertyAddress address{hw::kPropDevices, hw::kScopeGlobal, hw::kElementMain};
  std::uint32_t size = 0;
  if (hw::getPropertyDataSize(hw::kSystemObject, address, 0, nullptr, size) != hw::kNoError) return {};
  std::vector<hw::ObjectID> ids(size / sizeof(hw::ObjectID));
  size = static_cast<std::uint32_t>(ids.size() * sizeof(hw::ObjectID));
  // An empty list returns before the second call, so no data is requested into a null pointer.
  if (ids.empty() || hw::getPropertyData(hw::kSystemObject, address, 0, nullptr, size, ids.data()) != hw::kNoError)
    return {};
  // The size is passed again as the call left it, so if fewer devices came back than were
  // announced, no zero IDs stay at the end.
  ids.resize(size / sizeof(hw::ObjectID));
  return ids;
}

std::optional<std::string> uid(hw::ObjectID device) {
  const hw::PropertyAddress address{hw::kPropDeviceUID, hw::kScopeGlobal, hw::kElementMain};
  hw::StringRef text = nullptr;
  std::uint32_t size = sizeof text;
  if (hw::getPropertyData(device, address, 0, nullptr, size, &text) != hw::kNoError || !text) return std::nullopt;
  return *text;
}

std::optional<double> nominalSampleRate(hw::ObjectID device) {
  const hw::PropertyAddress address{hw::kPropNominalSampleRate, hw::kScopeGlobal, hw::kElementMain};
  double rate = 0;
  std::uint32_t size = sizeof rate;
  if (hw::getPropertyData(device, address, 0, nullptr, size, &rate) != hw::kNoError) return std::nullopt;
  return rate;
}

std::int64_t channelCount(hw::ObjectID device, std::uint32_t scope) {
  const hw::PropertyAddress address{hw::kPropStreamConfiguration, scope, hw::kElementMain};
  std::uint32_t size = 0;
  if (hw::getPropertyDataSize(device, address, 0, nullptr, size) != hw::kNoError || size == 0) return 0;
  // At least one whole buffer entry is allocated, so reading the count stays within the storage
  // even when the reported size is smaller.
  std::vector<std::byte> storage(std::max<std::size_t>(size, hw::BufferList::sizeFor(1)));
  if (hw::getPropertyData(device, address, 0, nullptr, size, storage.data()) != hw::kNoError) return 0;
  const auto* list = reinterpret_cast<const hw::BufferList*>(storage.data());
  std::int64_t total = 0;
  // Streams may be split over several buffers: one with 2 channels and one with 6 give 8.
  for (std::uint32_t b = 0; b < list->numberBuffers; ++b) total += list->buffers[b].numberChannels;
  return total;
}

hw::ObjectID defaultOutputDevice() {
  const hw::PropertyAddress address{hw::kPropDefaultOutputDevice, hw::kScopeGlobal, hw::kElementMain};
  hw::ObjectID id = 0;
  std::uint32_t size = sizeof id;
  if (hw::getPropertyData(hw::kSystemObject, address, 0, nullptr, size, &id) != hw::kNoError) return 0;
  return id;
}

void switchInputStreamsOff(hw::ObjectID device, hw::IOProcID proc) {
  const hw::PropertyAddress address{hw::kPropIOProcStreamUsage, hw::kScopeInput, hw::kElementMain};
  std::uint32_t size = 0;
  if (hw::getPropertyDataSize(device, address, 0, nullptr, size) != hw::kNoError) return;
  std::vector<std::byte> storage(std::max<std::size_t>(size, hw::StreamUsage::sizeFor(1)));
  auto* usage = reinterpret_cast<hw::StreamUsage*>(storage.data());
  // Set before the read, because the structure names the callback whose stream usage is being
  // asked for.
  usage->ioProc = proc;
  if (hw::getPropertyData(device, address, 0, nullptr, size, storage.data()) != hw::kNoError) return;
  if (usage->numberStreams == 0) return;
  // Only the flags change; the callback and stream count go back as they were read.
  for (std::uint32_t s = 0; s < usage->numberStreams; ++s) usage->streamIsOn[s] = 0;
  hw::setPropertyData(device, address, 0, nullptr, size, storage.data());
}

}  // namespace ambio::DeviceProperties
