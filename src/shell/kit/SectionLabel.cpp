/*
 * Draws one line of upper-case text at exactly the size it measures. The upper-cased string is
 * what gets stored, measured, drawn and given to accessibility, so the four cannot differ.
 */
#include "shell/kit/SectionLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "shell/kit/Theme.h"

namespace ambio {

SectionLabel::SectionLabel(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), shown_(text.toUpper()), color_(color) {
  setFont(captionFont());
  setAccessibleName(shown_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SectionLabel::setText(const QString& text) {
  const QString shown = text.toUpper();
  // Compares the upper-cased forms, so going from "Mix" to "MIX" does nothing.
  if (shown == shown_) return;
  shown_ = shown;
  setAccessibleName(shown_);
  // The size policy is fixed, so the layout must be told to ask for sizeHint() again.
  updateGeometry();
  update();
}

QFont SectionLabel::captionFont() { return Theme::systemFont(10, Theme::Weight::semibold, 1.4); }

QSize SectionLabel::sizeHint() const {
  const QFontMetricsF fm(font());
  return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(shown_))),
               static_cast<int>(std::ceil(fm.height())));
}

void SectionLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font());
  p.setPen(color_);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown_);
}

}  // namespace ambio
