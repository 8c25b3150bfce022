/*
 * Sizes and draws a two-line label with a chevron from a few font measurements. The private width
 * and height helpers feed both the size hint and the part rectangles, and painting takes its
 * positions from those rectangles, so the reserved size and the drawing stay in step. Nothing is
 * cached: the fonts are measured again on each call.
 */
#include "shell/kit/MenuLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {

double chevronSide() { return Icons::boxForFont(MenuLabel::chevronPx); }

}  // namespace

// The title is upper-cased once here, so title(), the measured width and the accessible name share
// that form.
MenuLabel::MenuLabel(const QString& title, const QString& value, double maxWidth, QWidget* parent)
    : QWidget(parent), title_(title.toUpper()), value_(value), maxWidth_(maxWidth) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(title_ + u' ' + value_);
}

QFont MenuLabel::valueFont() { return Theme::systemFont(12, Theme::Weight::semibold); }

void MenuLabel::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  setAccessibleName(title_ + u' ' + value_);
  // Another value can change the width, so the layout has to ask for the size hint again.
  updateGeometry();
  update();
}

double MenuLabel::valueWidth() const {
  return std::min(QFontMetricsF(valueFont()).horizontalAdvance(value_), maxWidth_);
}

// The caption is not limited by maxWidth_: with a limit of 120, a caption of 140 and a value of
// 200 give max(140, 120) = 140.
double MenuLabel::columnWidth() const {
  return std::max(QFontMetricsF(SectionLabel::captionFont()).horizontalAdvance(title_), valueWidth());
}

double MenuLabel::columnHeight() const {
  return QFontMetricsF(SectionLabel::captionFont()).height() + lineSpacing + QFontMetricsF(valueFont()).height();
}

QString MenuLabel::shownValue() const {
  return QFontMetricsF(valueFont()).elidedText(value_, Qt::ElideRight, maxWidth_);
}

QSize MenuLabel::sizeHint() const {
  const double w = padX + columnWidth() + spacing + chevronSide() + padX;
  const double h = padY + std::max(columnHeight(), chevronSide()) + padY;
  return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

// Centres the two lines as one block: in a height of 40, a column of 28 starts at 6.
QRectF MenuLabel::captionRect() const {
  const double top = (height() - columnHeight()) / 2;
  return {padX, top, columnWidth(), QFontMetricsF(SectionLabel::captionFont()).height()};
}

QRectF MenuLabel::valueRect() const {
  const QRectF caption = captionRect();
  return {padX, caption.bottom() + lineSpacing, valueWidth(), QFontMetricsF(valueFont()).height()};
}

// Placed after the column, not against the widget's right edge.
QRectF MenuLabel::chevronRect() const {
  const double side = chevronSide();
  return {padX + columnWidth() + spacing, (height() - side) / 2, side, side};
}

void MenuLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, cornerRadius, Theme::raised);
  Paint::outlineContinuous(p, box, cornerRadius, Theme::stroke);

  p.setFont(SectionLabel::captionFont());
  p.setPen(Theme::faint);
  p.drawText(captionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  p.setFont(valueFont());
  p.setPen(Theme::text);
  // Slightly wider box: the elided text fits its own measure, never clipped by rounding.
  p.drawText(valueRect().adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownValue());
  Icons::paint(p, QStringLiteral("chevron.down"), chevronRect(), Theme::dim);
}

}  // namespace ambio
