#pragma once
// What the system knows of one audio device, read once by AudioDevice::load. Plain value;
// equality and hash cover every field.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/devices/SpatialProbe.h"

namespace ambio {

struct AudioDevice {
  std::uint32_t id = 0;  // the device's object id; its identity in lists
  QString uid;           // empty when unreadable
  QString name;          // "Dispositivo <id>" when unreadable
  std::uint32_t transport = 0;
  int outputChannels = 0;
  int inputChannels = 0;
  std::vector<std::uint32_t> layout;  // channel labels of the preferred output layout
  std::vector<QString> channelNames;  // one per output channel, channel 1 first
  SpatialProbe::Result spatial;

  // Reads every field; unreadable ones take neutral values, so it cannot fail.
  static AudioDevice load(std::uint32_t id);

  std::size_t hash() const;
  friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

}  // namespace ambio

template <>
struct std::hash<ambio::AudioDevice> {
  std::size_t operator()(const ambio::AudioDevice& device) const { return device.hash(); }
};
