/*
 * Lays out equal segments across the widget's width, paints them and moves the selection. Clicks
 * and arrow keys go through choose(), which emits the signal, while setCurrentIndex() is the
 * silent way in. Painting and hit testing share segmentRect(), so what is drawn is what is
 * clicked. `height` and font() are the class's own and hide those of QWidget.
 */
#include "shell/kit/SegmentedControl.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "shell/kit/Theme.h"

namespace ambio {

SegmentedControl::SegmentedControl(QStringList titles, QWidget* parent) : QWidget(parent), titles_(std::move(titles)) {
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont SegmentedControl::font() { return Theme::systemFont(12, Theme::Weight::medium); }

QColor SegmentedControl::selectedFill() { return QColor::fromRgbF(1, 1, 1, 0.16f); }

void SegmentedControl::setCurrentIndex(int index) {
  // An index out of range leaves the selection as it was.
  if (index < 0 || index >= titles_.size() || index == current_) return;
  current_ = index;
  update();
}

QRectF SegmentedControl::segmentRect(int index) const {
  if (titles_.isEmpty()) return {};
  const double w = width() / static_cast<double>(titles_.size());
  return {index * w, 0, w, static_cast<double>(height)};
}

int SegmentedControl::segmentAt(QPointF pos) const {
  // QRectF::contains() counts the edges, so a shared border belongs to the left segment: with
  // three segments in 300 px, x = 100 gives 0.
  for (int i = 0; i < titles_.size(); ++i)
    if (segmentRect(i).contains(pos)) return i;
  return -1;
}

QSize SegmentedControl::sizeHint() const {
  const QFontMetricsF metrics(font());
  double widest = 0;
  for (const QString& t : titles_) widest = std::max(widest, metrics.horizontalAdvance(t));
  // The widest title sets the width of all segments: 40 px and three titles ask for (40 + 16) * 3
  // = 168 px.
  return {static_cast<int>(std::ceil((widest + 2 * padX) * titles_.size())), static_cast<int>(height)};
}

QSize SegmentedControl::minimumSizeHint() const { return sizeHint(); }

void SegmentedControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts the 1 px outline on whole pixels.
  const QRectF frame = QRectF(0, 0, width(), height).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(frame, cornerRadius, cornerRadius);
  p.fillPath(outline, Theme::raised);

  p.save();
  // The clip makes the fill of an end segment follow the rounded corners; restore() lifts it for
  // the rest.
  p.setClipPath(outline);
  p.fillRect(segmentRect(current_), selectedFill());
  p.restore();

  // Dividers only between two unselected segments.
  for (int i = 1; i < titles_.size(); ++i) {
    if (i == current_ || i - 1 == current_) continue;
    // Snapped to a pixel centre for a sharp line: 66.67 becomes 67.5.
    const double x = std::round(segmentRect(i).left()) + 0.5;
    p.setPen(QPen(Theme::stroke, 1));
    p.drawLine(QPointF(x, 5), QPointF(x, height - 5));
  }
  p.setPen(QPen(Theme::stroke, 1));
  p.drawPath(outline);

  p.setFont(font());
  for (int i = 0; i < titles_.size(); ++i) {
    // In a disabled control the selected title keeps the full text colour and the others go faint.
    p.setPen(i == current_ || isEnabled() ? Theme::text : Theme::faint);
    p.drawText(segmentRect(i), Qt::AlignCenter, titles_[i]);
  }
  if (hasFocus()) {
    p.setPen(QPen(Theme::withOpacity(Theme::accent, 0.6), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
  }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  choose(segmentAt(event->position()));
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
  // At either end the step falls out of range and choose() drops it, so the selection does not
  // wrap around.
  if (event->key() == Qt::Key_Left) return choose(current_ - 1);
  if (event->key() == Qt::Key_Right) return choose(current_ + 1);
  QWidget::keyPressEvent(event);
}

// Emits even when the segment is already selected. The index is stored first, so a slot reads the
// new one and may set another.
void SegmentedControl::choose(int index) {
  if (index < 0 || index >= titles_.size()) return;
  current_ = index;
  update();
  emit activated(index);
}

}  // namespace ambio
