#pragma once
// A glow around a widget's rounded rectangle that may spill past the widget's own bounds
// (a shadow of the shape with no offset). Drawn from Paint::glow's cached sprites.
#include <QColor>
#include <QGraphicsEffect>

namespace ambio {

class GlowEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  GlowEffect(double cornerRadius, double blurRadius, QObject* parent = nullptr);
  void setGlowColor(const QColor& color);
  QColor glowColor() const { return color_; }

  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  double cornerRadius_;
  double blurRadius_;
  QColor color_ = Qt::transparent;
};

}  // namespace ambio
