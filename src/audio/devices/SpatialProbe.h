#pragma once
// The device's spatial-audio preferences for audiovisual content, asked through a platform
// function looked up once per process at run time (absent on systems without it).
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace ambio::SpatialProbe {

struct Result {
  static constexpr std::size_t maxSources = 3;

  bool available = false;  // the function exists and returned success
  std::vector<std::uint32_t> sources;  // at most maxSources
  std::uint32_t maxChannels = 0;

  friend bool operator==(const Result&, const Result&) = default;
};

// Never fails: without the function, or when it fails, the result is not available, with no
// sources and 0 channels. A missing uid is passed as a null reference. Any thread.
Result query(const std::optional<QString>& uid);

// The same through a given function (null: the function is missing).
using Function = std::int32_t (*)(const char* uid, std::uint32_t contentType, void* record28);
Result queryWith(Function fn, const std::optional<QString>& uid);

}  // namespace ambio::SpatialProbe
