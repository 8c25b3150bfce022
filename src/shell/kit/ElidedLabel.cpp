/*
 * Paints a one-line label with its text shortened to the width inside the margins, worked out
 * afresh at each paint so text() stays whole.
 */
#include "shell/kit/ElidedLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <QStyle>

namespace ambio {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Elision works on plain characters and would cut through markup, so rich text is ruled out.
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  // Rounded up, since dropping the fraction would leave too little room for the ellipsis.
  const int ellipsis = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("…"))));
  return {ellipsis + m.left() + m.right(),
          QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  style()->drawItemText(&p, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), shownText(), foregroundRole());
}

}  // namespace ambio
