/*
 * Draws equal segments in one track and turns a left click into a selection. Painting and hit
 * testing both take their geometry from segment(), so what is drawn and what is clicked agree. A
 * press remembers its segment, and the release counts only on that same one.
 */
#include "wizard/SegmentedPicker.h"

#include <QMouseEvent>
#include <QPainter>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

SegmentedPicker::SegmentedPicker(QStringList options, int width, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setFixedSize(width, height);
  setCursor(Qt::PointingHandCursor);
}

void SegmentedPicker::setSelected(std::optional<int> index) {
  // An index outside the options becomes no selection, so selected_ is either empty or valid.
  if (index && (*index < 0 || *index >= options_.size())) index.reset();
  if (index == selected_) return;
  selected_ = index;
  update();
}

// With a width of 200 and four options, each segment is 50 wide and segment 2 starts at 100. The
// max avoids a division by zero when there are no options.
QRectF SegmentedPicker::segment(int i) const {
  const double w = static_cast<double>(width()) / std::max<qsizetype>(1, options_.size());
  return {i * w, 0, w, static_cast<double>(height)};
}

QPoint SegmentedPicker::segmentCentre(int i) const { return segment(i).center().toPoint(); }

// Returns -1 outside all segments. QRectF counts its edges as inside, so a point on a shared edge
// goes to the left segment.
int SegmentedPicker::segmentAt(QPoint p) const {
  for (int i = 0; i < options_.size(); ++i)
    if (segment(i).contains(p)) return i;
  return -1;
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
}

void SegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
  const int at = segmentAt(event->position().toPoint());
  const int pressed = pressed_;
  // Cleared before the early return, so a rejected release leaves no stale press behind.
  pressed_ = -1;
  if (event->button() != Qt::LeftButton || at < 0 || at != pressed) return;
  setSelected(at);
  // Comes after setSelected, so a handler already reads the new selection. It also fires when the
  // chosen segment was selected before.
  emit activated(at);
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect());
  p.fillPath(Paint::continuousRect(track, 6), Theme::raised);
  p.setFont(Theme::systemFont(11, Theme::Weight::medium));
  for (int i = 0; i < options_.size(); ++i) {
    const QRectF seg = segment(i);
    const bool on = selected_ == i;
    if (on) p.fillPath(Paint::continuousRect(seg.adjusted(2, 2, -2, -2), 5), QColor::fromRgbF(1, 1, 1, 0.16));
    else if (i > 0 && selected_ != i - 1) {
      // Dividers touching the selected segment are left out: with segment 1 of four selected, only
      // the one before segment 3 is drawn.
      p.setPen(Paint::pen(Theme::stroke, 1));
      p.drawLine(QPointF(seg.left(), seg.top() + 5), QPointF(seg.left(), seg.bottom() - 5));
    }
    p.setPen(on ? Theme::text : Theme::dim);
    p.drawText(seg, Qt::AlignCenter, options_[i]);
  }
  Paint::outlineContinuous(p, track, 6, Theme::stroke);
}

}  // namespace ambio
