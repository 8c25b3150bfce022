#include "shell/console/SpeakerMapView.h"

#include "shell/console/SpeakerMapGeometry.h"

namespace ambio {

QPointF SpeakerMapView::position(Speaker speaker, SpeakerLayout layout) {
  return SpeakerMapGeometry::position(speaker, layout);
}

}  // namespace ambio
