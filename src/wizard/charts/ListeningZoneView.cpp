/*
 * Paints the measurement points over a plan of the listener's head and animates the current one.
 * The setters store their input and queue a full repaint, while the timer queues just the small
 * square around the pulsing dot. Both end in paintEvent(), which reads the clock once and hands
 * the time to draw(). The ring's size comes from that time and not from a count of frames, so late
 * or dropped frames do not slow the pulse. The timer's state follows from current_ and the
 * visibility, and updateTimer() is the one place that changes it.
 */
#include "wizard/charts/ListeningZoneView.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>

#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ListeningZoneGeometry.h"

namespace ambio {

namespace Geo = ListeningZoneGeometry;

namespace {

constexpr qint64 kReferenceDateMs = 978307200000;  // 2001-01-01 00:00 UTC

void centredText(QPainter& p, const QPointF& centre, const QString& text, const QFont& font, const QColor& color) {
  p.setFont(font);
  p.setPen(color);
  // The box serves to centre the text on the point; its 400 by 100 size has no other meaning and
  // nothing is wrapped to it.
  const QRectF box(centre.x() - 200, centre.y() - 50, 400, 100);
  p.drawText(box, Qt::AlignCenter, text);
}

QPen dashedFaint() {
  QPen pen = Paint::dashedPen(Theme::faint, 1.2, {3, 3});
  // Flat caps end each dash at its own length; square or round ones would reach into the gaps and
  // make the faint line look solid.
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  return pen;
}

void drawChevron(QPainter& p, const QPointF& a, const QPointF& b, const QPointF& c, const QPen& pen) {
  QPainterPath path(a);
  path.lineTo(b);
  path.lineTo(c);
  p.strokePath(path, pen);
}

}  // namespace

double ListeningZoneView::systemClock() {
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch() - kReferenceDateMs) / 1000.0;
}

ListeningZoneView::ListeningZoneView(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
  timer_.setInterval(frameIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ListeningZoneView::updatePulse);
  // The name is set here too, so that the plan has an accessible text before the first
  // setPoints().
  setAccessibleName(accessibleText(0));
}

QString ListeningZoneView::accessibleText(std::size_t count) {
  return QStringLiteral("Plano de la zona de escucha con ") + QString::number(count) +
         QStringLiteral(" puntos de medición");
}

void ListeningZoneView::setPoints(std::vector<MicPattern::Point> points) {
  points_ = std::move(points);
  setAccessibleName(accessibleText(points_.size()));
  update();
}

void ListeningZoneView::setCurrent(std::optional<int> id) {
  current_ = id;
  // The timer is settled first, then the whole plan is repainted: the old dot, the new dot and the
  // dashed way between points all change, which is more than the pulse's square covers.
  updateTimer();
  update();
}

void ListeningZoneView::setDone(std::set<int> ids) {
  done_ = std::move(ids);
  update();
}

void ListeningZoneView::setClock(Clock clock) {
  // The function must not be empty, because paintEvent() calls it without a check.
  clock_ = std::move(clock);
  update();
}

void ListeningZoneView::showEvent(QShowEvent*) { updateTimer(); }
void ListeningZoneView::hideEvent(QHideEvent*) { updateTimer(); }

void ListeningZoneView::updateTimer() {
  const bool run = current_.has_value() && isVisible();
  // Starting a running QTimer would restart its interval, so changing the current point quickly
  // could hold back the next frame; hence the test for an active timer.
  if (run && !timer_.isActive()) timer_.start();
  if (!run) timer_.stop();
}

QRect ListeningZoneView::pulseArea() const {
  // With no current point the search is for id -1. An id that matches no point gives an empty
  // rectangle, and updatePulse() then asks for no repaint.
  const auto point = std::ranges::find(points_, current_.value_or(-1), &MicPattern::Point::id);
  if (point == points_.end()) return {};
  const QPointF centre = Geo::frame(width(), height(), compact_).at(point->x, point->y);
  // toAlignedRect() rounds outwards to whole pixels, so the ring's soft edge stays inside the
  // repainted area and leaves no traces behind.
  return Geo::pulseArea(centre, Geo::form(compact_).dotRadius).toAlignedRect();
}

// A frame moves only the ring: the rest of the plan is not drawn again.
void ListeningZoneView::updatePulse() {
  const QRect area = pulseArea();
  if (!area.isEmpty()) update(area);
}

void ListeningZoneView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  draw(p, width(), height(), clock_());
}

void ListeningZoneView::draw(QPainter& p, double w, double h, double t) const {
  p.setRenderHint(QPainter::Antialiasing);
  const Geo::Form f = Geo::form(compact_);
  const Geo::Frame fr = Geo::frame(w, h, compact_);
  const double s = fr.scale, cx = fr.cx, cy = fr.cy, T = fr.gridTop;

  // Background.
  p.fillPath(Paint::continuousRect(QRectF(0, 0, w, h), 10), Theme::well);
  // The half-pixel inset puts the 1 px stroke wholly inside the canvas; on the edge itself, half
  // of it would be cut off.
  p.strokePath(Paint::continuousRect(QRectF(0.5, 0.5, w - 1, h - 1), 10), Paint::pen(Theme::stroke, 1));

  // Grid: 0.1 m apart over ±0.5 m, overrunning by 0.05 m.
  for (int i = -5; i <= 5; ++i) {
    // Each step draws one horizontal and one vertical line, and i = 0 gives the two stronger axes
    // through the head. At 200 points per metre, i = 5 lies 100 from the centre and its line runs
    // 110 to either side.
    const QPen pen = i == 0 ? Paint::pen(Theme::strokeStrong, 1) : Paint::pen(Theme::stroke, 0.5);
    p.setPen(pen);
    const double y = cy - 0.1 * i * s, x = cx + 0.1 * i * s;
    p.drawLine(QPointF(cx - 0.55 * s, y), QPointF(cx + 0.55 * s, y));
    p.drawLine(QPointF(x, cy + 0.55 * s), QPointF(x, cy - 0.55 * s));
  }

  // Front arrow and caption.
  drawChevron(p, {cx - 6, T + 4}, {cx, T - 3}, {cx + 6, T + 4}, Paint::pen(Theme::dim, 1.5));
  centredText(p, {cx, T - f.captionAbove}, QStringLiteral("DELANTE · PANTALLA"),
              Theme::systemFont(f.captionPx, Theme::Weight::semibold), Theme::dim);
  if (f.gridCaption)
    centredText(p, {w - 52, h - 12}, QStringLiteral("cuadrícula: 10 cm"), Theme::systemFont(9), Theme::faint);

  // The listener's head, ears and nose.
  const QRectF head(cx - 0.0775 * s, cy - 0.1 * s, 0.155 * s, 0.2 * s);
  QPainterPath headPath;
  headPath.addEllipse(head);
  p.fillPath(headPath, QColor::fromRgbF(1, 1, 1, 0.03));
  p.strokePath(headPath, dashedFaint());
  for (const double left : {cx - 0.1075 * s, cx + 0.0775 * s})
    p.strokePath(Paint::continuousRect(QRectF(left, cy - 0.03 * s, 0.03 * s, 0.06 * s), 3), dashedFaint());
  // H is the top of the head. The nose starts 1 px below it, so its open ends meet the curved
  // outline instead of floating above it.
  const double H = cy - 0.1 * s;
  QPen nose = Paint::pen(Theme::faint, 1.2);
  drawChevron(p, {cx - 0.02 * s, H + 1}, {cx, H - 0.025 * s}, {cx + 0.02 * s, H + 1}, nose);

  // The way from the previous point to the current one, under the dots.
  const auto find = [this](int id) {
    // The pointer refers into points_ and is null for an unknown id; it stays valid here because
    // draw() does not change the vector.
    const auto it = std::ranges::find(points_, id, &MicPattern::Point::id);
    return it == points_.end() ? nullptr : &*it;
  };
  // The previous point is the one whose id is one lower, whatever its place in the vector. Id 1
  // has none, and no line is drawn if either end is missing.
  if (current_ && *current_ >= 2) {
    const auto* from = find(*current_ - 1);
    const auto* to = find(*current_);
    if (from && to) {
      p.setPen(Paint::dashedPen(Theme::withOpacity(Theme::accent, 0.55), 1.5, {4, 4}));
      p.drawLine(fr.at(from->x, from->y), fr.at(to->x, to->y));
    }
  }

  // Dots.
  const double r = f.dotRadius;
  for (const auto& point : points_) {
    const QPointF c = fr.at(point.x, point.y);
    QPainterPath dot;
    dot.addEllipse(c, r, r);
    const QString number = QString::number(point.id);
    // Being current wins over being done, so a point measured again shows its number and ring
    // instead of the check mark.
    if (current_ && *current_ == point.id) {
      const Geo::Pulse ring = Geo::pulse(t, r);
      QPainterPath ringPath;
      ringPath.addEllipse(c, ring.radius, ring.radius);
      p.strokePath(ringPath, Paint::pen(Theme::withOpacity(Theme::accent, ring.opacity), Geo::pulseStroke));
      p.fillPath(dot, Theme::accent);
      centredText(p, c, number, Theme::systemFont(f.currentNumberPx, Theme::Weight::heavy), Qt::black);
    } else if (done_.contains(point.id)) {
      p.fillPath(dot, Theme::withOpacity(Theme::ok, 0.22));
      p.strokePath(dot, Paint::pen(Theme::ok, 1.5));
      const double side = Icons::boxForFont(f.checkPx);
      Icons::paint(p, QStringLiteral("checkmark"), QRectF(c.x() - side / 2, c.y() - side / 2, side, side), Theme::ok);
    } else {
      p.fillPath(dot, Theme::raised);
      p.strokePath(dot, Paint::pen(Theme::dim, 1.2));
      centredText(p, c, number, Theme::systemFont(f.pendingNumberPx, Theme::Weight::bold), Theme::text);
    }
    // The sign of dz picks the arrow, and a point at height zero gets no mark.
    if (f.heightMarks && point.dz != 0)
      centredText(p, {c.x() + 22, c.y() - 11}, point.dz > 0 ? QStringLiteral("↑10") : QStringLiteral("↓10"),
                  Theme::systemFont(8, Theme::Weight::semibold), Theme::height);
  }
}

}  // namespace ambio
