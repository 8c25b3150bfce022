// Configurations for an interface seen for the first time: the layout guessed from how many
// output channels look like speaker outputs, and the channel assignment in layout order.
#include <QStringList>

#include "audio/devices/AudioDevice.h"
#include "audio/devices/HAL.h"
#include "audio/store/SpeakerStore.h"

namespace ambio {
namespace {

// Names of outputs that feed no speaker of the room, for the layout guess only.
const QStringList notSpeakerWords{"Virtual",   "HP ",    "HP L",      "HP R",   "Headphone",
                                  "Phones",    "Auricular", "S/PDIF", "SPDIF",  "Reamp"};
// Digital outputs left out of the assignment; ADAT outputs come after the analogue ones.
const QStringList unassignedWords{"ADAT", "SPDIF", "S/PDIF", "Reamp"};

bool containsAny(const QString& name, const QStringList& words) {
  for (const auto& w : words)
    if (name.contains(w, Qt::CaseInsensitive)) return true;
  return false;
}

// The live output channel names, channels 1 ... n with n at least 1; an unreadable name is empty.
QStringList outputChannelNames(const AudioDevice& device) {
  QStringList names;
  for (int k = 1; k <= std::max(device.outputChannels, 1); ++k)
    names.append(HAL::channelName(device.id, platform::hw::kScopeOutput, k).value_or(QString()));
  return names;
}

SpeakerLayout guessedLayout(const QStringList& names) {
  const auto count = std::count_if(names.begin(), names.end(),
                                   [](const QString& n) { return !containsAny(n, notSpeakerWords); });
  if (count > 11) return SpeakerLayout::s714;
  if (count >= 8) return SpeakerLayout::s71;
  if (count >= 6) return SpeakerLayout::s51;
  return SpeakerLayout::stereo;
}

}  // namespace

SpeakerConfig SpeakerConfig::suggested(const AudioDevice& device, SpeakerLayout layout) {
  const QStringList names = outputChannelNames(device);
  std::vector<int> order;
  for (int k = 0; k < names.size(); ++k)
    if (!containsAny(names[k], unassignedWords)) order.push_back(k + 1);
  for (int k = 0; k < names.size(); ++k)
    if (names[k].contains(QStringLiteral("ADAT"), Qt::CaseInsensitive)) order.push_back(k + 1);

  SpeakerConfig config;
  config.deviceUID = device.uid;
  config.layout = layout;
  std::size_t next = 0;
  for (const Speaker s : layout.speakers()) {
    SpeakerSetting setting;
    setting.channel = next < order.size() ? order[next] : 0;
    ++next;
    config.settings.emplace(s, std::move(setting));
  }
  return config;
}

void SpeakerStore::select(const AudioDevice& device) {
  if (const auto saved = byDevice_.find(device.uid); saved != byDevice_.end()) {
    setConfig(saved->second);
    return;
  }
  SpeakerConfig fresh = SpeakerConfig::suggested(device, guessedLayout(outputChannelNames(device)));
  fresh.processSystemAudio = config() ? config()->processSystemAudio : true;
  setConfig(std::move(fresh));
}

}  // namespace ambio
