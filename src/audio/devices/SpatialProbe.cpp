/*
 * Asks a platform function for a device's spatial-audio preferences and decodes the raw 28-byte
 * record it fills. query() hands the function, looked up once, to queryWith(), which does the
 * work.
 */
#include "audio/devices/SpatialProbe.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/hardware/AudioHardware.h"

namespace ambio::SpatialProbe {
namespace {

namespace hw = platform::hw;

// Resolved exactly once, even when several threads ask first at the same time.
hw::SpatialPreferencesFn function() {
  static const hw::SpatialPreferencesFn fn = hw::lookupSpatialPreferences();
  return fn;
}

// Copies the bytes because a plain byte array promises no alignment for a 32-bit read.
std::uint32_t wordAt(const unsigned char* record, std::size_t offset) {
  std::uint32_t word;
  std::memcpy(&word, record + offset, sizeof word);
  return word;
}

}  // namespace

Result query(const std::optional<QString>& uid) { return queryWith(function(), uid); }

Result queryWith(Function fn, const std::optional<QString>& uid) {
  static_assert(std::is_same_v<Function, hw::SpatialPreferencesFn>);
  if (!fn) return {};
  unsigned char record[28] = {};
  // Held in a local because the call below receives a pointer into it.
  const QByteArray utf8 = uid ? uid->toUtf8() : QByteArray();
  if (fn(uid ? utf8.constData() : nullptr, hw::kSpatialContentAudiovisual, record) != hw::kNoError) return {};
  Result result;
  result.available = true;
  result.maxChannels = wordAt(record, 8);
  // Sources start at byte 16, and three words of 4 bytes end exactly at 28. A reported count of 5
  // is cut to 3, which keeps the reads inside the record.
  const std::uint32_t count = std::min<std::uint32_t>(wordAt(record, 12), Result::maxSources);
  for (std::uint32_t i = 0; i < count; ++i) result.sources.push_back(wordAt(record, 16 + 4 * i));
  return result;
}

}  // namespace ambio::SpatialProbe
