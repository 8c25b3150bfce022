#pragma once
// The drag-to-change number field: drag up to raise, down to lower, `sensitivity` value units
// per point (a tenth with Alt); snaps to `step`, clamps to the range; a double click writes the
// default. The value reads dim while it equals the default exactly.
#include <QByteArray>
#include <QWidget>
#include <optional>

#include "shell/kit/Binding.h"

namespace ambio {

class ScrubNumber : public QWidget {
  Q_OBJECT
 public:
  struct Spec {
    double lower = 0;
    double upper = 1;
    double step = 0.1;
    QByteArray format = "%.1f";  // one floating-point conversion
    QString unit;                // empty: none
    double defaultValue = 0;
    double sensitivity = 0.05;   // value units per point of vertical drag
    double width = 60;
  };

  ScrubNumber(Binding<double> value, Spec spec, QWidget* parent = nullptr);

  double value() const { return value_.get(); }
  bool dragging() const { return dragStart_.has_value(); }
  QString valueText() const;
  QColor valueColor() const;

  static const QString toolTipText;
  static constexpr double fieldHeight = 22;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  Binding<double> value_;
  Spec spec_;
  std::optional<double> dragStart_;
  QPointF pressPos_;
  bool tracking_ = false;
};

}  // namespace ambio
