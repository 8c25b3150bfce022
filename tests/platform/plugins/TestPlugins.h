/*
 * Leads from a plug-in's URI to the codes a test hands to AudioUnit::instantiate, by looking the
 * URI up in the component listing.
 */
#pragma once
// The plug-ins built in tests/lv2 and the Debian example the tests rely on, by URI.
#include <optional>
#include <string>

#include "platform/plugins/AudioComponent.h"

namespace ambio::testing {

inline constexpr const char* kGainUri = "https://tessaro.example/lv2/test-gain";
inline constexpr const char* kStereoUri = "https://tessaro.example/lv2/test-stereo";
inline constexpr const char* kBrokenUri = "https://tessaro.example/lv2/test-broken";
inline constexpr const char* kStateUri = "https://tessaro.example/lv2/test-state";
inline constexpr const char* kWorkerUri = "https://tessaro.example/lv2/test-worker";
inline constexpr const char* kThroughUri = "https://tessaro.example/lv2/test-through";
inline constexpr const char* kLoudUri = "https://tessaro.example/lv2/test-loud";  // +120 dB
inline constexpr const char* kNeedsFeatureUri = "https://tessaro.example/lv2/test-needs-feature";
inline constexpr const char* kDebianAmpUri = "http://lv2plug.in/plugins/eg-amp";

// Asks for the listing anew on each call and takes the first exact match; an empty result lets a
// test assert that the plug-in is there.
inline std::optional<platform::AudioComponent> installed(const std::string& uri) {
  for (const auto& component : platform::AudioComponentManager::componentsMatching({}))
    if (component.uri == uri) return component;
  return std::nullopt;
}

// An unlisted URI gives a value-initialized description and no error here, so a test that must
// tell a missing plug-in apart checks installed() first.
inline platform::ComponentDescription codesOf(const std::string& uri) {
  auto component = installed(uri);
  return component ? component->description : platform::ComponentDescription{};
}

}  // namespace ambio::testing
