/*
 * Maps configuration, device list and test state to the texts, colours and actions of a strip,
 * without keeping state of its own. Channels count from 1 and anything below means unassigned,
 * while the name lists count from 0. A missing configuration or device yields defaults or empty
 * lists, so callers need no checks of their own.
 */
#include "shell/console/ChannelStripLook.h"

#include <algorithm>
#include <cmath>

#include "shell/kit/NumberFormat.h"
#include "shell/kit/Theme.h"

namespace ambio::ChannelStripLook {

SpeakerSetting settingOf(const std::optional<SpeakerConfig>& config, Speaker speaker) {
  if (!config) return {};
  const auto found = config->settings.find(speaker);
  return found == config->settings.end() ? SpeakerSetting{} : found->second;
}

std::vector<QString> channelNames(const std::optional<SpeakerConfig>& config,
                                  const std::vector<AudioDevice>& devices) {
  if (!config) return {};
  const auto device = std::find_if(devices.begin(), devices.end(),
                                   [&](const AudioDevice& d) { return d.uid == config->deviceUID; });
  return device == devices.end() ? std::vector<QString>{} : device->channelNames;
}

QString channelTitle(int channel) {
  if (channel < 1) return QStringLiteral("SIN SALIDA");
  return QStringLiteral("OUT %1").arg(channel);
}

QColor channelTitleColor(int channel) { return channel < 1 ? Theme::warn : Theme::text; }

QString channelName(int channel, const std::vector<QString>& names) {
  // Channel 2 reads names[1]. The lower bound is tested first, so a negative channel never reaches
  // the unsigned cast.
  if (channel >= 1 && static_cast<std::size_t>(channel) <= names.size()) return names[channel - 1];
  return QStringLiteral("—");
}

std::vector<ChannelItem> channelItems(const std::vector<QString>& names) {
  std::vector<ChannelItem> items;
  items.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int channel = static_cast<int>(i) + 1;
    items.push_back({QString::number(channel) + QStringLiteral(" · ") + names[i], channel});
  }
  return items;
}

QString trimText(double trimDb) {
  // Without the replacement, -0.04 would be rounded to a misleading "-0.0".
  return formatNumber("%+.1f dB", std::abs(trimDb) < 0.05 ? 0.0 : trimDb);
}

QColor trimColor(double trimDb) { return trimDb == 0 ? Theme::dim : Theme::text; }

bool eqActive(const SpeakerSetting& setting) {
  return setting.eqEnabled &&
         std::any_of(setting.eq.begin(), setting.eq.end(), [](const EQBand& b) { return b.enabled; });
}

bool testLit(int channel, const std::optional<std::int64_t>& testChannel) {
  return channel >= 1 && testChannel && *testChannel == channel;
}

TestAction testAction(int channel, const std::optional<std::int64_t>& testChannel) {
  // Stop is tested first: on channel 3 a click stops noise playing on 3, but starts 3 when the
  // noise is on 5.
  if (testChannel && *testChannel == channel) return TestAction::stop;
  return channel >= 1 ? TestAction::play : TestAction::none;
}

std::set<Speaker> toggledSolo(std::set<Speaker> soloed, Speaker speaker) {
  // erase returns how many elements it removed; 0 means the speaker was not soloed and has to be
  // added. The set is a copy, so the caller's stays unchanged.
  if (!soloed.erase(speaker)) soloed.insert(speaker);
  return soloed;
}

QColor outlineColor(bool mute) { return mute ? Theme::withOpacity(Theme::danger, 0.5) : Theme::stroke; }

}  // namespace ambio::ChannelStripLook
