#include "platform/hardware/pipewire/PipeWireChannelMap.h"

#include <algorithm>

namespace ambio::platform::hw::pipewire::channelmap {

namespace {

// The usual surround order, heights after the floor, then the rarer positions.
constexpr std::array<const char*, 18> kUsual = {"FL",  "FR",  "FC",  "LFE", "RL", "RR", "SL", "SR", "TFL",
                                                "TFR", "TRL", "TRR", "FLC", "FRC", "RC", "TC", "TFC", "TRC"};
// Positions programs hardly ever play: given to the channels a stored layout leaves without a
// speaker, so that a programme's rear channels are folded into a 5.1 room's surrounds by
// PipeWire rather than sent to an output with nothing on it.
constexpr std::array<const char*, 14> kSpare = {"FLW", "FRW",  "FLH",  "FCH", "FRH",  "TFLC", "TFRC",
                                                "TSL", "TSR",  "LLFE", "RLFE", "RLC",  "RRC",  "LFE2"};

bool known(const std::string& position) {
  return position == "MONO" || std::find(kUsual.begin(), kUsual.end(), position) != kUsual.end();
}

}  // namespace

std::string positionOfLabel(std::uint32_t label) {
  switch (label) {
    case 1: return "FL";
    case 2: return "FR";
    case 3: return "FC";
    case 4: return "LFE";
    case 5: return "SL";  // left surround: beside the listener in 7.1
    case 6: return "SR";
    case 7: return "FLC";
    case 8: return "FRC";
    case 9: return "RC";
    case 12: return "TC";
    case 13: return "TFL";
    case 14: return "TFC";
    case 15: return "TFR";
    case 16: return "TRL";
    case 17: return "TRC";
    case 18: return "TRR";
    case 33: return "RL";  // rear surround: behind the listener in 7.1
    case 34: return "RR";
    case 52: return "TRL";
    case 53: return "TRC";
    case 54: return "TRR";
    default: return {};
  }
}

std::vector<std::string> capturePositions(int channels, const std::vector<std::string>& interfacePositions,
                                          const std::vector<std::uint32_t>* storedLabels,
                                          std::optional<std::array<std::uint32_t, 2>> storedPair) {
  const auto n = static_cast<std::size_t>(std::max(channels, 0));
  std::vector<std::string> out(n);
  auto taken = [&](const std::string& p) { return std::find(out.begin(), out.end(), p) != out.end(); };
  for (std::size_t i = 0; i < n; ++i) {
    std::string named;
    if (storedLabels) named = i < storedLabels->size() ? positionOfLabel((*storedLabels)[i]) : std::string();
    else if (i < interfacePositions.size() && known(interfacePositions[i])) named = interfacePositions[i];
    if (!named.empty() && !taken(named)) out[i] = named;
  }
  std::vector<std::string> fill(kUsual.begin(), kUsual.end());
  fill.insert(storedLabels ? fill.begin() : fill.end(), kSpare.begin(), kSpare.end());
  std::size_t next = 0, aux = 0;
  for (auto& p : out) {
    if (!p.empty()) continue;
    while (next < fill.size() && taken(fill[next])) ++next;
    if (next < fill.size()) {
      p = fill[next++];
      continue;
    }
    while (taken("AUX" + std::to_string(aux))) ++aux;
    p = "AUX" + std::to_string(aux++);
  }
  if (storedPair) {
    const auto [left, right] = *storedPair;
    if (left >= 1 && right >= 1 && left <= n && right <= n && left != right) {
      auto place = [&](const std::string& position, std::size_t at) {
        const auto it = std::find(out.begin(), out.end(), position);
        if (it != out.end()) std::iter_swap(it, out.begin() + static_cast<std::ptrdiff_t>(at));
        else out[at] = position;
      };
      place("FL", left - 1);
      place("FR", right - 1);
    }
  }
  return out;
}

}  // namespace ambio::platform::hw::pipewire::channelmap
