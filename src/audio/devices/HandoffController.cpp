/*
 * Keeps the device list and the default output id as published values and forwards their change
 * notices as Qt signals. Hardware listeners call the refresh methods, which read everything anew
 * and set the published values; the notifiers of those values then raise the signals.
 */
#include "audio/devices/HandoffController.h"

#include <QPointer>

#include "audio/devices/HAL.h"

namespace ambio {

namespace hw = platform::hw;

HandoffController::HandoffController(QObject* parent) : QObject(parent) {
  connect(devices_.notifier(), &platform::PublishedNotifier::changed, this, &HandoffController::devicesChanged);
  connect(defaultOutput_.notifier(), &platform::PublishedNotifier::changed, this,
          &HandoffController::defaultOutputChanged);
  refreshDevices();
  // QPointer becomes null when the controller is destroyed, so a later hardware notice does
  // nothing. Capturing this would leave the listener with a dangling pointer.
  const QPointer<HandoffController> weak(this);
  HAL::listen(hw::kSystemObject, HAL::address(hw::kPropDevices), [weak] {
    if (weak) weak->refreshDevices();
  });
  HAL::listen(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), [weak] {
    if (weak) weak->refreshDefaultOutput();
  });
}

std::vector<AudioDevice> HandoffController::outputDevices() const {
  std::vector<AudioDevice> outputs;
  for (const auto& d : devices())
    if (d.outputChannels > 0) outputs.push_back(d);
  return outputs;
}

void HandoffController::refreshDevices() {
  std::vector<AudioDevice> present;
  for (const auto id : HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropDevices))) {
    AudioDevice d = AudioDevice::load(id);
    if (d.outputChannels > 0 || d.inputChannels > 0) present.push_back(std::move(d));
  }
  devices_.set(std::move(present));
  // The list goes first, so the default output id is published against the new list and not the
  // one it replaces.
  refreshDefaultOutput();
}

void HandoffController::refreshDefaultOutput() {
  defaultOutput_.set(HAL::getUInt32(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice)).value_or(0));
}

}  // namespace ambio
