#pragma once
// The status capsule: a glowing dot and one line of text on a raised capsule. It always keeps
// its ideal size: a long text widens it, never truncates or wraps.
#include <QColor>
#include <QString>
#include <QWidget>

namespace ambio {

class StatusPill : public QWidget {
  Q_OBJECT
 public:
  StatusPill(const QString& text, const QColor& color, QWidget* parent = nullptr);

  // In-place updates for views that follow a model.
  void setStatus(const QString& text, const QColor& color);
  QString text() const { return text_; }
  QColor color() const { return color_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double dotSide = 7;
  static constexpr double spacing = 6;
  static constexpr double padX = 10;
  static constexpr double padY = 5;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  QColor color_;
};

}  // namespace ambio
