#pragma once
// The linear progress indicator: a 4-point capsule track and its tinted filled part.
#include <QColor>
#include <QWidget>

namespace ambio {

class ProgressLine : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressLine(const QColor& tint, QWidget* parent = nullptr);
  void setValue(double fraction);  // 0 … 1
  double value() const { return value_; }
  QSize sizeHint() const override { return {200, 6}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor tint_;
  double value_ = 0;
};

}  // namespace ambio
