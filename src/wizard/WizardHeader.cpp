/*
 * Paints the title, the subtitle and the step chips by hand on one shared baseline. The size hint
 * and the painting derive from the same fonts and padding, so a change to either must be made in
 * both. Chips are handed in ready-made and only drawn here.
 */
#include "wizard/WizardHeader.h"

#include <QFontMetricsF>
#include <QPainter>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {

const QString& title() {
  static const QString text = QStringLiteral("Calibrar sala");
  return text;
}
const QString& subtitle() {
  static const QString text = QStringLiteral("micrófono de medición → EQ, nivel y retardo por altavoz");
  return text;
}
QFont titleFont() { return Theme::systemFont(20, Theme::Weight::bold); }
QFont subtitleFont() { return Theme::systemFont(12); }
QFont chipFont() { return Theme::systemFont(11, Theme::Weight::semibold); }

}  // namespace

WizardHeader::WizardHeader(QWidget* parent) : QWidget(parent) {
  // The height is fixed to the size hint, while the width may grow beyond it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WizardHeader::setChips(std::vector<WizardChips::Chip> chips) {
  // Equal chips cause no repaint, so callers can pass them on every update.
  if (chips == chips_) return;
  chips_ = std::move(chips);
  update();
}

QSize WizardHeader::sizeHint() const {
  const QFontMetricsF title(titleFont());
  const QFontMetricsF chip(chipFont());
  // The chips hang on the title's baseline; their capsule reaches below it.
  const double below = std::max(title.descent(), chip.descent() + chipPadY);
  // Rounded up so the lowest pixels are not cut off: an ascent of 19.2 with 5.4 below gives 25.
  return {600, static_cast<int>(std::ceil(title.ascent() + below))};
}

void WizardHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF titleMetrics(titleFont());
  const double baseline = titleMetrics.ascent();

  p.setFont(titleFont());
  p.setPen(Theme::text);
  p.drawText(QPointF(0, baseline), title());
  double x = titleMetrics.horizontalAdvance(title()) + spacing;
  p.setFont(subtitleFont());
  p.setPen(Theme::dim);
  p.drawText(QPointF(x, baseline), subtitle());

  // Chips from the right edge leftwards.
  const QFontMetricsF chipMetrics(chipFont());
  p.setFont(chipFont());
  double right = width();
  // Walks backwards because the last chip sits at the right edge, which leaves the chips in
  // reading order.
  for (auto it = chips_.rbegin(); it != chips_.rend(); ++it) {
    const double w = chipMetrics.horizontalAdvance(it->title) + 2 * chipPadX;
    // Places the capsule around the chip text so that the text rests on the title's baseline; the
    // bottom ends at the chip's descent plus the padding, as sizeHint assumes.
    const double top = baseline - chipMetrics.ascent() - chipPadY;
    const QRectF capsule(right - w, top, w, chipMetrics.height() + 2 * chipPadY);
    p.fillPath(Paint::capsule(capsule), it->active ? Theme::accent : Theme::raised);
    p.setPen(it->active ? QColor(Qt::black) : Theme::dim);
    p.drawText(QPointF(capsule.left() + chipPadX, baseline), it->title);
    // Moves the edge past this chip and its gap: from 900, a chip 80 wide and a gap of 10 put the
    // next right edge at 810.
    right -= w + spacing;
  }
}

}  // namespace ambio
