/*
 * Reads device properties in three shapes: fixed-size values through readValue, variable-length
 * records through readRecord, and id lists through getIDs. The other readers build on these and
 * pass a failed read on as an empty, zero or missing answer. Variable-length reads take two calls,
 * one for the size and one for the bytes, and the property may change in between. The size left by
 * the second call therefore decides how much is used, and counts found inside a record are held to
 * what those bytes can contain.
 */
#include "audio/devices/HAL.h"

#include <cmath>
#include <vector>

namespace ambio::HAL {

void listen(ObjectID object, const hw::PropertyAddress& address, std::function<void()> handler) {
  hw::addPropertyListener(object, address, nullptr, std::move(handler));
}

namespace {

// A variable-length record read into 8-byte aligned storage.
struct Record {
  // channelCount and outputLayoutLabels read structs straight from this memory, which is why it is
  // made of 64-bit words and not of bytes.
  std::vector<std::uint64_t> storage;
  std::size_t size = 0;  // bytes the read returned
  const void* data() const { return storage.data(); }
};

// The property's bytes, sized by the size query; none when the size is 0 or a read fails.
std::optional<Record> readRecord(ObjectID object, const hw::PropertyAddress& address) {
  std::uint32_t size = 0;
  if (hw::getPropertyDataSize(object, address, 0, nullptr, size) != hw::kNoError || size == 0)
    return std::nullopt;
  // Rounds up to whole words: 20 bytes take (20 + 7) / 8 = 3 words. The read below is still given
  // the exact byte size.
  Record record{std::vector<std::uint64_t>((size + 7) / 8, 0), 0};
  if (hw::getPropertyData(object, address, 0, nullptr, size, record.storage.data()) != hw::kNoError)
    return std::nullopt;
  record.size = size;
  return record;
}

template <class T>
std::optional<T> readValue(ObjectID object, const hw::PropertyAddress& address) {
  T value{};
  std::uint32_t size = sizeof(T);
  // A successful read of another size also counts as a failure, since the value could then be only
  // partly filled.
  if (hw::getPropertyData(object, address, 0, nullptr, size, &value) != hw::kNoError || size != sizeof(T))
    return std::nullopt;
  return value;
}

}  // namespace

std::vector<ObjectID> getIDs(ObjectID object, const hw::PropertyAddress& address) {
  std::uint32_t size = 0;
  if (hw::getPropertyDataSize(object, address, 0, nullptr, size) != hw::kNoError || size < sizeof(ObjectID))
    return {};
  std::vector<ObjectID> ids(size / sizeof(ObjectID), 0);
  // The request is cut to whole ids so that it matches the buffer: a reported size of 10 bytes
  // gives 2 ids and asks for 8 bytes.
  size = static_cast<std::uint32_t>(ids.size() * sizeof(ObjectID));
  if (hw::getPropertyData(object, address, 0, nullptr, size, ids.data()) != hw::kNoError) return {};
  // The list may have shrunk between the two calls: keep what was returned, never padding 0s.
  ids.resize(std::min<std::size_t>(ids.size(), size / sizeof(ObjectID)));
  return ids;
}

std::optional<ObjectID> deviceWithUID(const QString& uid) {
  // A device whose UID cannot be read yields no value, which equals no string, so it is passed
  // over. The first match in list order wins.
  for (const ObjectID id : getIDs(hw::kSystemObject, address(hw::kPropDevices)))
    if (getString(id, address(hw::kPropDeviceUID)) == uid) return id;
  return std::nullopt;
}

int channelCount(ObjectID device, std::uint32_t scope) {
  const auto bytes = readRecord(device, address(hw::kPropStreamConfiguration, scope));
  // Below this size the record does not even hold its header, so the buffer count must not be
  // read.
  if (!bytes || bytes->size < offsetof(hw::BufferList, buffers)) return 0;
  const auto* list = reinterpret_cast<const hw::BufferList*>(bytes->data());
  // The number of whole buffers the returned bytes can hold. The loop stops at the smaller of this
  // and the record's own count, so a count larger than the data never leads past the end.
  const std::size_t fit = (bytes->size - offsetof(hw::BufferList, buffers)) / sizeof(hw::AudioBuffer);
  std::int64_t channels = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(list->numberBuffers, fit); ++i)
    channels += list->buffers[i].numberChannels;
  // The sum is made in 64 bits and held to 1048576 before it is narrowed, so absurd channel counts
  // cannot overflow the int.
  return static_cast<int>(std::min<std::int64_t>(channels, 1 << 20));
}

std::optional<QString> getString(ObjectID object, const hw::PropertyAddress& address) {
  const auto ref = readValue<hw::StringRef>(object, address);
  // A read can succeed and still deliver a null reference; that too must give no value, because
  // the next line dereferences it.
  if (!ref || !*ref) return std::nullopt;
  return QString::fromStdString(**ref);
}

std::optional<std::uint32_t> getUInt32(ObjectID object, const hw::PropertyAddress& address) {
  return readValue<std::uint32_t>(object, address);
}

std::optional<double> nominalSampleRate(ObjectID device) {
  const auto rate = readValue<double>(device, address(hw::kPropNominalSampleRate));
  if (!rate || !std::isfinite(*rate)) return std::nullopt;
  return rate;
}

std::vector<std::uint32_t> outputLayoutLabels(ObjectID device) {
  const auto bytes = readRecord(device, address(hw::kPropPreferredChannelLayout, hw::kScopeOutput));
  if (!bytes || bytes->size < offsetof(hw::ChannelLayout, descriptions)) return {};
  const auto* layout = reinterpret_cast<const hw::ChannelLayout*>(bytes->data());
  const std::size_t fit =
      (bytes->size - offsetof(hw::ChannelLayout, descriptions)) / sizeof(hw::ChannelDescription);
  std::vector<std::uint32_t> labels;
  for (std::size_t i = 0; i < std::min<std::size_t>(layout->numberDescriptions, fit); ++i)
    labels.push_back(layout->descriptions[i].label);
  return labels;
}

std::optional<QString> channelName(ObjectID device, std::uint32_t scope, std::uint32_t channel) {
  auto name = getString(device, address(hw::kPropElementName, scope, channel));
  // An empty name becomes no value so that a caller's value_or puts its own default name in place.
  if (name && name->isEmpty()) return std::nullopt;
  return name;
}

std::int64_t latencyFrames(ObjectID device, std::uint32_t scope) {
  // Added up in 64 bits, so two large 32-bit latencies cannot wrap around.
  std::int64_t frames = getUInt32(device, address(hw::kPropLatency, scope)).value_or(0);
  const auto streams = getIDs(device, address(hw::kPropStreams, scope));
  if (!streams.empty()) frames += getUInt32(streams.front(), address(hw::kPropLatency)).value_or(0);
  return frames;
}

std::optional<std::array<std::uint32_t, 2>> stereoPair(ObjectID device) {
  // The pair is read as one value of two 32-bit numbers, so anything other than exactly 8 bytes
  // gives no pair.
  return readValue<std::array<std::uint32_t, 2>>(device,
                                                 address(hw::kPropPreferredStereoChannels, hw::kScopeOutput));
}

}  // namespace ambio::HAL
