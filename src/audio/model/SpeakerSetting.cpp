/*
 * Converts one speaker's setting to and from JSON and translates its channel number into a
 * device's output index. Reading is lenient about absent keys, which take the defaults given here,
 * and about channel numbers, but an overlong band list stops it. Nothing here holds levels or
 * delays to their ranges.
 */
#include "audio/model/SpeakerSetting.h"

#include <limits>

namespace ambio {
namespace {

template <class T>
json::Array arrayOf(const std::vector<T>& records) {
  json::Array a;
  for (const auto& r : records) a.append(r.toJson());
  return a;
}

// An exception from one element leaves the function, so the caller gets the whole list or none of
// it.
template <class T>
std::vector<T> listOf(const QJsonArray& array, json::DateStyle dates) {
  std::vector<T> records;
  records.reserve(array.size());
  for (const auto& v : array) records.push_back(T::fromJson(v, dates));
  return records;
}

// Channels are whole numbers of any size in stored data; anything outside 1 ... INT_MAX can
// name no output and reads as not assigned.
int channelFrom(std::int64_t stored) {
  // The range is tested in 64 bits before narrowing: 4294967297 reads as 0, where a bare cast
  // would give channel 1.
  return stored >= 1 && stored <= std::numeric_limits<int>::max() ? static_cast<int>(stored) : 0;
}

}  // namespace

SpeakerSetting::TooManyBands::TooManyBands(std::size_t count)
    : json::DecodeError("too many equaliser bands"), count(count) {}

// With two output channels, channel 2 gives index 1, while 0 and 3 give none.
std::optional<int> SpeakerSetting::outputIndex(int deviceOutputChannels) const {
  if (channel < 1 || channel > deviceOutputChannels) return std::nullopt;
  return channel - 1;
}

json::Value SpeakerSetting::toJson() const {
  json::Object o;
  o.add("channel", channel).add("trimDb", trimDb).add("delayMs", delayMs).add("mute", mute);
  // Written only when true; the reader takes a missing key as false, so the value survives the
  // round trip.
  if (invert) o.add("invert", true);
  o.add("eqEnabled", eqEnabled).add("eq", arrayOf(eq)).add("plugins", arrayOf(plugins));
  return o;
}

SpeakerSetting SpeakerSetting::fromJson(const QJsonValue& value, json::DateStyle dates) {
  const json::Reader r(value, dates);
  SpeakerSetting s;
  s.channel = channelFrom(r.required<std::int64_t>("channel"));
  s.trimDb = r.value<double>("trimDb", 0);
  s.delayMs = r.value<double>("delayMs", 0);
  s.mute = r.value<bool>("mute", false);
  s.invert = r.value<bool>("invert", false);
  s.eqEnabled = r.value<bool>("eqEnabled", true);
  const QJsonArray bands = r.value<QJsonArray>("eq", {});
  // A list of exactly maxStoredBands still passes.
  if (static_cast<std::size_t>(bands.size()) > maxStoredBands) throw TooManyBands(bands.size());
  s.eq = listOf<EQBand>(bands, dates);
  // Presence decides, not content: an empty "plugins" array means no plug-ins, even beside an old
  // "plugin" key.
  if (r.has("plugins")) {
    s.plugins = listOf<PluginSlot>(r.required<QJsonArray>("plugins"), dates);
    // Cut after decoding, so the first slots stay in chain order but a malformed later one still
    // fails the read.
    if (s.plugins.size() > maxPlugins) s.plugins.resize(maxPlugins);
  } else if (r.has("plugin")) {
    // Written back under "plugins", as toJson has no other key for it.
    s.plugins = {PluginSlot::fromJson(r.raw("plugin"), dates)};
  }
  return s;
}

}  // namespace ambio
