#pragma once
// The device list and the system default output, kept current through hardware listeners.
// Main thread only: created there, its listeners deliver there, and every caller of
// refreshDevices() is there.
#include <QObject>
#include <cstdint>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "platform/observe/Published.h"

namespace ambio {

class HandoffController : public QObject {
  Q_OBJECT

 public:
  // Lists the devices at once and installs the two listeners (device list, default output).
  // The listeners are never removed; they hold the controller weakly.
  explicit HandoffController(QObject* parent = nullptr);

  // Devices with at least one output or input channel, in hardware order.
  const std::vector<AudioDevice>& devices() const { return *devices_; }
  // The system default output device; 0 when unreadable.
  std::uint32_t defaultOutput() const { return *defaultOutput_; }
  // The devices with output channels, order kept.
  std::vector<AudioDevice> outputDevices() const;

  const platform::Published<std::vector<AudioDevice>>& devicesPublished() const { return devices_; }
  const platform::Published<std::uint32_t>& defaultOutputPublished() const { return defaultOutput_; }

  // Re-reads the device list and the default output and publishes both, every time.
  void refreshDevices();

 signals:
  void devicesChanged();
  void defaultOutputChanged();

 private:
  void refreshDefaultOutput();

  platform::Published<std::vector<AudioDevice>> devices_;
  platform::Published<std::uint32_t> defaultOutput_{0};
};

}  // namespace ambio
