#pragma once
// The drag-to-change number field: drag up to raise, down to lower, `sensitivity` value units
// per point (a tenth with Alt or Shift); snaps to `step`, clamps to the range; a double click writes the
// default. The value reads dim while it equals the default exactly.
#include <QByteArray>
#include <QWidget>

#include "shell/kit/Binding.h"
#include "shell/kit/DragGesture.h"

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
  bool dragging() const { return gesture_.dragging(); }
  QString valueText() const;
  QColor valueColor() const;

  static const QString toolTipText;
  static constexpr double fieldHeight = 22;

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  Binding<double> value_;
  Spec spec_;
  DragGesture gesture_{1};  // a click that moves less than a point changes nothing
};

}  // namespace ambio
