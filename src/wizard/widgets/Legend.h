#pragma once
// A colour key: a 12 × 3 swatch beside a text (10, dim), 4 apart.
#include <QColor>
#include <QString>

class QWidget;

namespace ambio::Legend {

QWidget* make(const QString& text, const QColor& color);

}  // namespace ambio::Legend
