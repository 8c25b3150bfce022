/*
 * Measures and paints a two-line menu face with a chevron at the right. Sizing and painting both
 * go through measure(), so the hint and the drawing agree. A setter that really changes something
 * drops the cached hint, asks for a new layout and repaints.
 */
#include "shell/console/MenuLabel.h"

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

struct Metrics {
  double titleW, titleH, valueW, valueH, chevron;
};

// The title is measured in capitals because it is painted so. Only the value is capped at
// maxWidth; a long title can still widen the column.
Metrics measure(const QString& title, const QString& value, double maxWidth) {
  const QFontMetricsF tf(SectionLabel::captionFont());
  const QFontMetricsF vf(MenuLabel::valueFont());
  return {std::ceil(tf.horizontalAdvance(title.toUpper())), std::ceil(tf.height()),
          std::min(std::ceil(vf.horizontalAdvance(value)), maxWidth), std::ceil(vf.height()),
          Icons::boxForFont(MenuLabel::chevronPx)};
}

}  // namespace

MenuLabel::MenuLabel(const QString& title, const QString& value, double maxWidth, QWidget* parent)
    : QWidget(parent), title_(title), value_(value), maxWidth_(maxWidth) {
  // Mouse events pass through to the widget below, so the button holding the face gets the click.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont MenuLabel::valueFont() { return Theme::systemFont(12, Theme::Weight::semibold); }

void MenuLabel::setTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  changed();
}

void MenuLabel::setValue(const QString& value) {
  if (value == value_) return;
  value_ = value;
  changed();
}

void MenuLabel::setMaxWidth(double maxWidth) {
  if (maxWidth == maxWidth_) return;
  maxWidth_ = maxWidth;
  changed();
}

void MenuLabel::changed() {
  // The cache must go before updateGeometry(), which makes the layout ask for the hint again;
  // MenuButton answers the resulting request by resizing the face.
  sizeHint_.reset();
  updateGeometry();
  update();
}

QString MenuLabel::shownValue() const {
  return QFontMetricsF(valueFont()).elidedText(value_, Qt::ElideRight, maxWidth_);
}

QSizeF MenuLabel::idealSize(const QString& title, const QString& value, double maxWidth) {
  const Metrics m = measure(title, value, maxWidth);
  const double column = std::max(m.titleW, m.valueW);
  const double height = std::max(m.titleH + lineSpacing + m.valueH, m.chevron);
  // Example: a title of 40 × 11, a value of 60 × 15 and a chevron of 12 give a width of 10 + 60 +
  // 8 + 12 + 10 = 100 and a height of 5 + 27 + 5 = 37.
  return {padX + column + spacing + m.chevron + padX, padY + height + padY};
}

QSize MenuLabel::sizeHint() const {
  if (!sizeHint_) {
    const QSizeF s = idealSize(title_, value_, maxWidth_);
    // Rounded up, since maxWidth may have a fraction and a smaller size would cut the face.
    sizeHint_ = QSize(static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height())));
  }
  return *sizeHint_;
}

void MenuLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  Paint::fillContinuous(p, box, cornerRadius, Theme::raised);
  Paint::outlineContinuous(p, box, cornerRadius, Theme::stroke);

  const Metrics m = measure(title_, value_, maxWidth_);
  const double column = std::max(m.titleW, m.valueW);
  const double textH = m.titleH + lineSpacing + m.valueH;
  // The two lines are centred as one block, whatever height the widget gets.
  double y = box.center().y() - textH / 2;
  p.setFont(SectionLabel::captionFont());
  p.setPen(Theme::faint);
  // One spare pixel beyond the measured width, here and for the value.
  p.drawText(QRectF(padX, y, column + 1, m.titleH), Qt::AlignLeft | Qt::AlignVCenter,
             title_.toUpper());
  y += m.titleH + lineSpacing;
  p.setFont(valueFont());
  p.setPen(Theme::text);
  p.drawText(QRectF(padX, y, m.valueW + 1, m.valueH), Qt::AlignLeft | Qt::AlignVCenter,
             shownValue());
  const double cx = padX + column + spacing;
  Icons::paint(p, QStringLiteral("chevron.down"),
               QRectF(cx, box.center().y() - m.chevron / 2, m.chevron, m.chevron), Theme::dim);
}

}  // namespace ambio
