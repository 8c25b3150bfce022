#pragma once
// Texts of the wizard's canvases, each placed with its centre on a given point.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace ambio::ChartText {

void centred(QPainter& painter, const QString& text, QPointF centre, const QFont& font, const QColor& color);

}  // namespace ambio::ChartText
