#pragma once
// The listen-as modes of the coordinator: the layout as it is, or folded down to 7.1, 5.1,
// stereo or mono for comparison. Never stored.
#include <array>
#include <optional>
#include <string_view>

namespace ambio {

enum class ListenAs { native, s71, s51, stereo, mono };

inline constexpr std::array<ListenAs, 5> kAllListenAs = {ListenAs::native, ListenAs::s71, ListenAs::s51,
                                                         ListenAs::stereo, ListenAs::mono};

inline constexpr std::string_view rawValue(ListenAs mode) {
  constexpr std::string_view names[] = {"native", "s71", "s51", "stereo", "mono"};
  return names[static_cast<int>(mode)];
}

inline std::optional<ListenAs> listenAsFromRaw(std::string_view raw) {
  for (ListenAs mode : kAllListenAs)
    if (rawValue(mode) == raw) return mode;
  return std::nullopt;
}

}  // namespace ambio
