#pragma once
// The settings of one speaker. A default-constructed value is the default setting the store
// hands out for a speaker that has none.
#include <QJsonValue>
#include <optional>
#include <vector>

#include "audio/eq/EQBand.h"
#include "audio/model/Speaker.h"
#include "audio/plugins/PluginSlot.h"

namespace ambio {

struct SpeakerSetting {
  static constexpr std::size_t maxPlugins = 2;
  // The longest band list that reads back. The equaliser uses the first ten, yet the editor's
  // templates append past them, so a stored list may be longer; one longer than this no hand
  // makes (the editor stops there). Such a list fails to decode on its length alone, before any
  // band is read: a file of 90 000 bands would otherwise hold the window while each is decoded.
  static constexpr std::size_t maxStoredBands = 100;

  // The decode failure of a band list longer than maxStoredBands. `speaker` is filled in by the
  // configuration that holds the setting.
  struct TooManyBands : json::DecodeError {
    explicit TooManyBands(std::size_t count);
    std::size_t count;
    std::optional<Speaker> speaker;
  };

  int channel = 0;  // physical output channel, 1-based; 0 = not assigned
  double trimDb = 0;
  double delayMs = 0;
  bool mute = false;
  bool invert = false;
  bool eqEnabled = true;
  std::vector<EQBand> eq;
  std::vector<PluginSlot> plugins;  // chain order, at most maxPlugins

  // The 0-based output index of `channel` on a device with that many output channels, or none
  // when the speaker is not assigned or its channel lies beyond the device (stored data may name
  // any channel).
  std::optional<int> outputIndex(int deviceOutputChannels) const;

  // Calls f with every number of the setting (trim, delay, the bands' frequency, gain and Q)
  // until it returns false; false when it did.
  template <class F>
  bool allNumbers(F&& f) const {
    if (!f(trimDb) || !f(delayMs)) return false;
    for (const EQBand& b : eq)
      if (!f(b.freq) || !f(b.gainDb) || !f(b.q)) return false;
    return true;
  }

  json::Value toJson() const;
  // Only "channel" is required; a channel below 1 reads as not assigned. Reads the legacy single
  // "plugin" key when "plugins" is absent. Throws json::DecodeError (TooManyBands for a band list
  // longer than maxStoredBands).
  static SpeakerSetting fromJson(const QJsonValue& value,
                                 json::DateStyle dates = json::DateStyle::secondsSinceReference);

  friend bool operator==(const SpeakerSetting&, const SpeakerSetting&) = default;
};

}  // namespace ambio
