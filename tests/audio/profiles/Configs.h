#pragma once
// Configurations for the calibration and layout tests.
#include "audio/SpeakerConfig.h"

namespace ambio::test {

// The layout's speakers on channels 1, 2, … in speaker order, nothing else set.
inline SpeakerConfig configFor(const QString& uid, SpeakerLayout layout = SpeakerLayout::s71) {
  SpeakerConfig c;
  c.deviceUID = uid;
  c.layout = layout;
  int channel = 1;
  for (const Speaker s : layout.speakers()) c.settings[s].channel = channel++;
  return c;
}

}  // namespace ambio::test
