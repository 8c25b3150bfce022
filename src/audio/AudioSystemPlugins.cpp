// The coordinator's plug-in operations: all handed to its rack, which loads the configured
// slots into instances, writes slot edits through the speaker store and rebuilds the chain
// after every successful load.
#include "audio/AudioSystem.h"

#include <QFileInfo>

#include "audio/HAL.h"
#include "audio/PluginInstance.h"
#include "audio/SpeakerStore.h"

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

void AudioSystem::syncPlugins(const SpeakerConfig& config) { rack_->syncPlugins(config); }
void AudioSystem::load(const PluginSlot& slot) { rack_->load(slot); }
bool AudioSystem::slotExists(const QUuid& id) const { return rack_->slotExists(id); }

void AudioSystem::editPlugins(Speaker speaker, const PluginRack::EditStep& step) { rack_->editPlugins(speaker, step); }
void AudioSystem::addPlugin(const PluginCatalog::Item& item, Speaker speaker) { rack_->addPlugin(item, speaker); }
void AudioSystem::replacePlugin(const QUuid& id, const PluginCatalog::Item& item, Speaker speaker) {
  rack_->replacePlugin(id, item, speaker);
}
void AudioSystem::removePlugin(const QUuid& id, Speaker speaker) { rack_->removePlugin(id, speaker); }
void AudioSystem::toggleBypass(const QUuid& id, Speaker speaker) { rack_->toggleBypass(id, speaker); }
void AudioSystem::movePlugin(const QUuid& id, Speaker speaker, int offset) { rack_->movePlugin(id, speaker, offset); }

void AudioSystem::openWhenLoaded(const QUuid& id, Speaker speaker, int tries) {
  rack_->openWhenLoaded(id, speaker, tries);
}
void AudioSystem::openPluginUI(const QUuid& id, Speaker speaker) { rack_->openPluginUI(id, speaker); }

void AudioSystem::savePluginState(const QUuid& id) { rack_->savePluginState(id); }
void AudioSystem::saveAllPluginStates() { rack_->saveAllPluginStates(); }

}  // namespace ambio
