/*
 * Fills a plain value with one device's properties, field by field, and hashes it. Nothing is
 * refreshed afterwards, so a change in the device shows only in a newly loaded value.
 */
#include "audio/devices/AudioDevice.h"

#include <QHashFunctions>

#include "audio/devices/HAL.h"

namespace ambio {

namespace hw = platform::hw;

AudioDevice AudioDevice::load(std::uint32_t id) {
  AudioDevice d;
  d.id = id;
  d.uid = HAL::getString(id, HAL::address(hw::kPropDeviceUID)).value_or(QString());
  d.name = HAL::getString(id, HAL::address(hw::kPropName))
               .value_or(QStringLiteral("Dispositivo ") + QString::number(id));
  d.transport = HAL::getUInt32(id, HAL::address(hw::kPropTransportType)).value_or(0);
  d.outputChannels = HAL::channelCount(id, hw::kScopeOutput);
  d.inputChannels = HAL::channelCount(id, hw::kScopeInput);
  d.layout = HAL::outputLayoutLabels(id);
  // The channel count must be read before this loop, which it bounds. Hardware channels count from
  // 1, so channel 3 lands at index 2 and is called "Salida 3" when it has no name.
  for (int n = 1; n <= d.outputChannels; ++n)
    d.channelNames.push_back(HAL::channelName(id, hw::kScopeOutput, n)
                                 .value_or(QStringLiteral("Salida ") + QString::number(n)));
  d.spatial = SpatialProbe::query(d.uid);
  return d;
}

std::size_t AudioDevice::hash() const {
  QtPrivate::QHashCombine combine;
  std::size_t h = 0;
  h = combine(h, id);
  h = combine(h, uid);
  h = combine(h, name);
  h = combine(h, transport);
  h = combine(h, outputChannels);
  h = combine(h, inputChannels);
  // List sizes go in ahead of the elements, so the point where one list ends and the next begins
  // also shapes the hash.
  h = combine(h, layout.size());
  for (const auto label : layout) h = combine(h, label);
  h = combine(h, channelNames.size());
  for (const auto& n : channelNames) h = combine(h, n);
  h = combine(h, spatial.available);
  h = combine(h, spatial.sources.size());
  for (const auto s : spatial.sources) h = combine(h, s);
  h = combine(h, spatial.maxChannels);
  return h;
}

}  // namespace ambio
