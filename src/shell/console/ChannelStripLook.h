#pragma once
// What a channel strip shows, as pure functions of the model's values: the output-channel
// label and menu, the trim readout, whether the equaliser counts as active, the test button's
// state and action, the solo set after a click and the strip's outline.
#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/model/Speaker.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/model/SpeakerSetting.h"

namespace ambio::ChannelStripLook {

// The speaker's setting in the configuration, or the default setting.
SpeakerSetting settingOf(const std::optional<SpeakerConfig>& config, Speaker speaker);

// The output channel names of the configuration's interface; empty when it is not listed.
std::vector<QString> channelNames(const std::optional<SpeakerConfig>& config,
                                  const std::vector<AudioDevice>& devices);

// First line of the channel label: "SIN SALIDA" (warning colour) or "OUT n".
QString channelTitle(int channel);
QColor channelTitleColor(int channel);
// Second line: the channel's name, or "—" when unassigned or beyond the names.
QString channelName(int channel, const std::vector<QString>& names);

// The channel menu after "Sin asignar" and its divider: "n · name" writing n.
struct ChannelItem {
  QString title;
  int channel;
  friend bool operator==(const ChannelItem&, const ChannelItem&) = default;
};
std::vector<ChannelItem> channelItems(const std::vector<QString>& names);

// "%+.1f dB"; a magnitude below 0.05 dB is written as +0.0.
QString trimText(double trimDb);
// Dimmed only at exactly 0 dB.
QColor trimColor(double trimDb);

// The equaliser is on and at least one band is enabled.
bool eqActive(const SpeakerSetting& setting);

// The test button lights while the noise plays on the assigned channel.
bool testLit(int channel, const std::optional<std::int64_t>& testChannel);
enum class TestAction { none, play, stop };
TestAction testAction(int channel, const std::optional<std::int64_t>& testChannel);

// The solo set after a click on this speaker's solo button.
std::set<Speaker> toggledSolo(std::set<Speaker> soloed, Speaker speaker);

// The strip's outline: the danger colour at half opacity while muted.
QColor outlineColor(bool mute);

}  // namespace ambio::ChannelStripLook
