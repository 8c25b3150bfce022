/*
 * Draws the room from four stored values that setRoom() replaces together. paintEvent() takes the
 * fixed parts from geometry() at the widget's present size, then gives each speaker of the layout
 * its look from marker() and its centre from place(). Those helpers are static and keep no state,
 * so the picture follows from the stored values and the size alone. Later shapes cover earlier
 * ones, so the drawing order matters.
 */
#include "wizard/charts/CalibrationRoomMap.h"

#include <QPainter>
#include <algorithm>

#include "shell/console/SpeakerMapView.h"
#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ChartText.h"

namespace ambio {

CalibrationRoomMap::CalibrationRoomMap(QWidget* parent) : QWidget(parent) {}

void CalibrationRoomMap::setRoom(SpeakerLayout layout, std::optional<Speaker> current, std::set<Speaker> done,
                                 std::set<Speaker> failed) {
  // Setting the same state again returns before a repaint is queued. A new field that affects the
  // drawing has to join this comparison, or a change in it alone would leave the old picture.
  if (layout == layout_ && current == current_ && done == done_ && failed == failed_) return;
  layout_ = layout;
  current_ = current;
  done_ = std::move(done);
  failed_ = std::move(failed);
  update();
}

CalibrationRoomMap::Geometry CalibrationRoomMap::geometry(QSizeF size) {
  Geometry g;
  // The 20 px margin leaves room for the markers: one a full radius from the centre reaches 13 px
  // further. For 240 by 200 the radius is 100 - 20 = 80, the screen bar 56 wide and the zone 24 on
  // a side.
  g.radius = std::min(size.width(), size.height()) / 2 - 20;
  g.centre = {size.width() / 2, size.height() / 2};
  const double r = g.radius;
  g.screen = QRectF(g.centre.x() - 0.35 * r, g.centre.y() - 1.08 * r - 1.5, 0.7 * r, 3);
  g.zone = QRectF(g.centre.x() - 0.15 * r, g.centre.y() - 0.15 * r, 0.3 * r, 0.3 * r);
  return g;
}

QPointF CalibrationRoomMap::place(Speaker speaker, SpeakerLayout layout, QSizeF size) {
  const Geometry g = geometry(size);
  const QPointF p = SpeakerMapView::position(speaker, layout);
  // The position is taken as a fraction of the radius, so the speakers spread and shrink with the
  // map while their markers keep their pixel size.
  return {g.centre.x() + p.x() * g.radius, g.centre.y() + p.y() * g.radius};
}

CalibrationRoomMap::Marker CalibrationRoomMap::marker(Speaker speaker, bool current, bool done, bool failed) {
  Marker m;
  // A failed speaker that is playing again looks current and loses its badge until it stops.
  const bool crossed = failed && !current;
  m.color = current ? Theme::accent : crossed ? Theme::danger : done ? Theme::ok : Theme::color(speaker);
  m.size = speaker == Speaker::LFE ? 22 : 26;
  m.square = speaker.isHeight();
  m.fillOpacity = current ? 0.85 : 0.12;
  m.dashed = m.square && !current;
  m.glows = current;
  m.label = current ? QColor(Qt::black) : crossed ? Theme::danger : done ? Theme::ok : Theme::text;
  m.crossed = crossed;
  return m;
}

void CalibrationRoomMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF size = this->size();
  const QRectF frame(QPointF(0, 0), size);
  p.fillPath(Paint::continuousRect(frame, 10), Theme::well);
  Paint::outlineContinuous(p, frame, 10, Theme::stroke, 1);

  const Geometry g = geometry(size);
  p.fillPath(Paint::capsule(g.screen), Theme::strokeStrong);
  QPen zonePen = Paint::dashedPen(Theme::withOpacity(Theme::accent, 0.7), 1, {3, 3});
  p.setPen(zonePen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(Paint::continuousRect(g.zone, 4));
  const double micBox = Icons::boxForFont(10);
  Icons::paint(p, QStringLiteral("mic.fill"),
               QRectF(g.centre.x() - micBox / 2, g.centre.y() - micBox / 2, micBox, micBox), Theme::accent);

  const QFont labelFont = Theme::systemFont(8, Theme::Weight::bold);
  for (const Speaker speaker : layout_.speakers()) {
    const bool current = current_ && *current_ == speaker;
    const Marker m = marker(speaker, current, done_.contains(speaker), failed_.contains(speaker));
    const QPointF c = place(speaker, layout_, size);
    const QRectF box(c.x() - m.size / 2, c.y() - m.size / 2, m.size, m.size);
    const double radius = m.square ? 5 : m.size / 2;
    if (m.glows) Paint::glow(p, box, radius, Theme::accent, 8);
    const QPainterPath shape = m.square ? Paint::continuousRect(box, 5) : [&] {
      QPainterPath circle;
      circle.addEllipse(box);
      return circle;
    }();
    p.fillPath(shape, Theme::withOpacity(m.color, m.fillOpacity));
    QPen pen = m.dashed ? Paint::dashedPen(m.color, 1.2, {3, 2}) : Paint::pen(m.color, 1.2);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    ChartText::centred(p, speaker.rawValue(), c, labelFont, m.label);
    if (m.crossed) {
      const QRectF badge(box.right() - 6, box.top() - 4, 10, 10);
      p.setPen(Qt::NoPen);
      p.setBrush(Theme::well);
      // A disc in the background colour, 1 px wider than the badge all round, parts the cross from
      // the outline beneath it.
      p.drawEllipse(badge.adjusted(-1, -1, 1, 1));
      Icons::paint(p, QStringLiteral("xmark.circle.fill"), badge, Theme::danger);
    }
  }
}

}  // namespace ambio
