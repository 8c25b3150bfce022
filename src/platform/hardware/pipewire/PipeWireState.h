#pragma once
// What PipeWire does not keep for a device and the layer must: the speaker layout and stereo
// pair written to an output device, by device UID, in a small JSON file of the backend's own
// ($XDG_DATA_HOME/tessaro-ambio/pipewire-hardware.json), so a layout applied to the interface
// reads back the same after a restart.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ambio::platform::hw::pipewire {

class PipeWireState {
 public:
  // No device has more output channels than this; a stored layout longer than that (or than
  // its device's channel count, see readDevice) is damage and reads as no layout.
  static constexpr std::size_t kMaxLayoutChannels = 64;

  struct Device {
    std::optional<std::uint32_t> layoutTag;
    std::vector<std::uint32_t> layout;  // channel labels, when the tag says "descriptions"
    std::optional<std::array<std::uint32_t, 2>> stereoPair;
  };

  // Empty path: nothing is read or written.
  explicit PipeWireState(std::string path);
  static std::string defaultPath();

  const Device* find(const std::string& uid) const;
  void setLayout(const std::string& uid, std::uint32_t tag, std::vector<std::uint32_t> labels);
  void setStereoPair(const std::string& uid, std::array<std::uint32_t, 2> pair);

 private:
  void load();
  void save() const;

  std::string path_;
  std::map<std::string, Device> devices_;
};

}  // namespace ambio::platform::hw::pipewire
