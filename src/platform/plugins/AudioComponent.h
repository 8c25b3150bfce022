#pragma once
// The installed effects as the application sees them: components named by three 32-bit codes
// (type, subtype, manufacturer) with a display name and a manufacturer name. Here the
// components are LV2 plug-ins; the codes are derived from each plug-in's identity so that a
// stored slot finds the same plug-in again (see docs/plugins.md).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambio::platform {

constexpr std::uint32_t fourCharCode(std::string_view code) {
  return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
         (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

inline constexpr std::uint32_t kEffectType = fourCharCode("aufx");       // 1635083896
inline constexpr std::uint32_t kMusicEffectType = fourCharCode("aumf");  // takes MIDI as well

// 32-bit FNV-1a over the bytes of the text.
constexpr std::uint32_t fnv1a32(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= std::uint8_t(c);
    hash *= 16777619u;
  }
  return hash;
}

struct ComponentDescription {
  std::uint32_t type = 0;
  std::uint32_t subType = 0;
  std::uint32_t manufacturer = 0;
  bool operator==(const ComponentDescription&) const = default;
};

struct AudioComponent {
  ComponentDescription description;
  std::string name;
  std::string manufacturerName;
  std::string uri;  // the LV2 plug-in URI behind the codes
};

namespace AudioComponentManager {

// Installed components whose codes match the pattern; a zero code matches any value. Only
// plug-ins with audio in and out whose required features the host supplies are listed.
std::vector<AudioComponent> componentsMatching(const ComponentDescription& pattern);

// The component with exactly these codes, if installed.
std::optional<AudioComponent> find(const ComponentDescription& description);

}  // namespace AudioComponentManager

}  // namespace ambio::platform
