#pragma once
// The small square toggle of the console strips: 30 × 22, a caption or a symbol, lit in
// `onColor` with a glow while on. A click only runs the action (emits clicked); the caller's
// state decides whether it is on.
#include <QAbstractButton>
#include <QColor>

namespace ambio {

class GlowEffect;

class StripButton : public QAbstractButton {
  Q_OBJECT
 public:
  StripButton(const QString& label, const QString& systemImage, bool isOn, const QColor& onColor,
              QWidget* parent = nullptr);

  void setOn(bool on);
  bool isOn() const { return on_; }
  void setOnColor(const QColor& color);
  QString systemImage() const { return systemImage_; }

  static constexpr int side = 30;
  static constexpr int tall = 22;

  QSize sizeHint() const override { return {side, tall}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void syncGlow();

  QString systemImage_;
  bool on_;
  QColor onColor_;
  GlowEffect* glow_;
};

}  // namespace ambio
