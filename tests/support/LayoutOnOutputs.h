#pragma once
// The configuration most tests start from: a layout's speakers on the interface's outputs 1, 2, …
// in the layout's own order.
#include <QString>

#include "audio/model/SpeakerConfig.h"

namespace ambio::test {

// Puts the configuration's layout on outputs 1…n in layout order; every other setting is kept.
inline void placeOnOutputs(SpeakerConfig& config) {
  int channel = 1;
  for (const Speaker s : config.layout.speakers()) config.settings[s].channel = channel++;
}

// The layout on outputs 1…n of the interface `uid`, nothing else set.
inline SpeakerConfig layoutOnOutputs(const QString& uid, SpeakerLayout layout) {
  SpeakerConfig config;
  config.deviceUID = uid;
  config.layout = layout;
  placeOnOutputs(config);
  return config;
}

}  // namespace ambio::test
