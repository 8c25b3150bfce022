#pragma once
// The symbols the interface names ("sidebar.left", "play.fill", ...), drawn as vector paths of
// our own on a 24-unit grid and scaled to the box they are given. An unknown name draws
// nothing.
#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace ambio::Icons {

bool has(const QString& name);

// The symbol's outline in a 24 × 24 box at the origin (empty for an unknown name).
QPainterPath path(const QString& name);

// Fills the symbol, scaled uniformly and centred in `box`.
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);

// The side of the square box a symbol takes next to text of this pixel size.
double boxForFont(double pixelSize);

QPixmap pixmap(const QString& name, int sidePx, const QColor& color, double devicePixelRatio = 1);
QIcon icon(const QString& name, const QColor& color);

}  // namespace ambio::Icons
