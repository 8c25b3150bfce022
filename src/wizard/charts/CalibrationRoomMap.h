#pragma once
// The small map of the room the running step shows while the sweeps play: the layout's speakers
// around the listening zone and the microphone, the one playing filled and glowing, the finished
// ones in green, those whose measurement failed in the danger colour with a cross, the screen as
// a bar at the front. Speakers sit where the console's map puts
// them. The geometry and the markers' looks are pure.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <optional>
#include <set>

#include "audio/model/Speaker.h"
#include "audio/model/SpeakerLayout.h"

namespace ambio {

class CalibrationRoomMap : public QWidget {
  Q_OBJECT
 public:
  explicit CalibrationRoomMap(QWidget* parent = nullptr);

  void setRoom(SpeakerLayout layout, std::optional<Speaker> current, std::set<Speaker> done,
               std::set<Speaker> failed = {});
  SpeakerLayout layout() const { return layout_; }
  const std::set<Speaker>& done() const { return done_; }
  const std::set<Speaker>& failed() const { return failed_; }

  struct Geometry {
    double radius = 0;  // R = min(w, h) / 2 − 20
    QPointF centre;
    QRectF screen;      // capsule 0.7 R × 3 at (cx, cy − 1.08 R)
    QRectF zone;        // rounded square 0.3 R at the centre
  };
  static Geometry geometry(QSizeF size);
  // The centre of a speaker's marker.
  static QPointF place(Speaker speaker, SpeakerLayout layout, QSizeF size);

  struct Marker {
    QColor color;
    double size = 26;       // 22 for the LFE
    bool square = false;    // height speakers
    double fillOpacity = 0.12;
    bool dashed = false;    // a height speaker's outline unless it plays
    bool glows = false;
    QColor label;
    bool crossed = false;   // a failed measurement: a cross badge at the top-right corner
  };
  // Current wins over failed, failed over done.
  static Marker marker(Speaker speaker, bool current, bool done, bool failed = false);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SpeakerLayout layout_ = SpeakerLayout::stereo;
  std::optional<Speaker> current_;
  std::set<Speaker> done_;
  std::set<Speaker> failed_;
};

}  // namespace ambio
