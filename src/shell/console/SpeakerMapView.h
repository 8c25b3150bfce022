#pragma once
// The room seen from above: the room square, the speaker and height rings, the screen, the
// listener and one dot per speaker of the current layout glowing with its live output level.
#include <QPointF>

#include "audio/Speaker.h"
#include "audio/SpeakerLayout.h"

namespace ambio {

class SpeakerMapView {
 public:
  // The one table of speaker positions: a speaker's normalised point in a layout. Pure; callers
  // scale it by their own radius and add their own centre.
  static QPointF position(Speaker speaker, SpeakerLayout layout);
};

}  // namespace ambio
