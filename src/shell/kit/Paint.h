#pragma once
// Painting helpers shared by every view: the rounded shapes of the design, plain pens (flat
// caps, mitre joins), dashes measured in points, and soft glows drawn from cached sprites.
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

class QPainter;

namespace ambio::Paint {

// A rounded rectangle with continuous (smoothed) corners: the curvature eases into the
// straight edges instead of meeting them at a tangent point. The radius is clamped to half the
// shorter side.
QPainterPath continuousRect(const QRectF& rect, double radius);

// A capsule: ends rounded with half the shorter side.
QPainterPath capsule(const QRectF& rect);

// A solid pen with flat caps and mitred joins.
QPen pen(const QColor& color, double widthPt);

// A dashed pen whose dash and gap lengths are given in points (Qt counts them in pen widths).
QPen dashedPen(const QColor& color, double widthPt, const QList<double>& dashesPt);

// The rectangle inset so that a centred stroke of `widthPt` lies wholly inside `rect`.
QRectF strokeRect(const QRectF& rect, double widthPt);

// Fills `shape` of `rect` and outlines it with a 1-pt line lying inside the rectangle.
void fillContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& fill);
void outlineContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                       double widthPt = 1.0);
void outlineCapsule(QPainter& painter, const QRectF& rect, const QColor& color,
                    double widthPt = 1.0);

// A soft shadow or glow in `color` of a rounded rectangle (radius 0: sharp, radius half the
// side: circle) with a blur radius in points, offset from `rect`. Sprites are cached by size,
// shape, blur and colour, so drawing one is a single image blit.
void glow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color,
          double blurRadius, QPointF offset = {});

}  // namespace ambio::Paint
