#include "wizard/charts/ChartText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace ambio::ChartText {

void centred(QPainter& painter, const QString& text, QPointF centre, const QFont& font, const QColor& color) {
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance(text);
  // The line box (ascent + descent) centred on the point, as a text view centres its frame.
  const double baseline = centre.y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(QPointF(centre.x() - width / 2, baseline), text);
}

}  // namespace ambio::ChartText
