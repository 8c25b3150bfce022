// The coordinator's plug-in operations: loading the configured slots into instances, keeping
// the instance table in line with the configuration, and saving the instances' live state.
// The hosting work fills these in; until then no instance is ever loaded, so chains carry none.
#include "audio/AudioSystem.h"
#include "audio/PluginInstance.h"

namespace ambio {

void AudioSystem::syncPlugins(const SpeakerConfig& config) { (void)config; }

void AudioSystem::saveAllPluginStates() {}

}  // namespace ambio
