// The coordinator's plug-in rack and its roads back into the coordinator: the rack loads the
// configured slots into instances, writes slot edits through the speaker store and rebuilds the
// chain after every successful load. Callers reach the rack through AudioSystem::rack().
#include "audio/AudioSystem.h"

#include <QFileInfo>

#include "audio/devices/HAL.h"
#include "audio/plugins/PluginInstance.h"
#include "audio/store/SpeakerStore.h"

namespace ambio {

std::unique_ptr<PluginRack> AudioSystem::makeRack() {
  // setConfig also saves; its publication reaches apply(), which syncs the rack and rebuilds.
  return std::make_unique<PluginRack>(PluginRack::Roads{
      [this] { return speakers_.config(); },
      [this](const SpeakerConfig& config) { speakers_.setConfig(config); },
      [this](const SpeakerConfig& config) { rebuildChain(config); },
      {},
      // Plug-ins that work in blocks of the nominal length need the device's real cycle.
      [this]() -> std::uint32_t {
        const auto device = output_->outDevice();
        if (device == 0) return 0;
        return HAL::getUInt32(device, HAL::address(platform::hw::kPropBufferFrameSize)).value_or(0);
      },
      // Beside a file-backed store only: a store in memory is a test's, which keeps no record.
      defaults_.filePath().isEmpty() ? QString() : QFileInfo(defaults_.filePath()).absolutePath(),
  });
}

}  // namespace ambio
