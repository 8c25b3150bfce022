#pragma once
// The bass chart of the subwoofer alignment: main speakers, subwoofer, their sum before and after,
// from 20 to 300 Hz on a logarithmic axis and 30 dB down from 3 dB above the highest value.
// The grid and the curves are two layers of one size; the geometry is pure.
#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <span>
#include <vector>

#include "calibration/signal/SubAlign.h"

namespace ambio {

class SubChart : public QWidget {
  Q_OBJECT
 public:
  explicit SubChart(QWidget* parent = nullptr);
  // `after` is the sum after the change as chosen (the proposal's or the alternative's).
  void setCurves(SubAlign::Result result, std::vector<double> after);

  // 3 dB above the highest finite value of the four lists; 3 when there is none.
  static double top(std::span<const double> after, const SubAlign::Result& r);
  static double xFor(double hz, double width);
  static double yFor(double db, double top, double height);
  // A curve through the frequencies it has values for; non-finite values and non-positive
  // frequencies are skipped.
  static QPainterPath curve(std::span<const double> freqs, std::span<const double> values, double top, QSizeF size);

  static std::span<const int> gridFrequencies();
  static std::span<const int> gridDepths();
  static QString depthLabel(int depth);  // "+3", "-3", … "-21"

  struct Curve {
    QColor color;
    double width;
    bool dashed;
  };
  // Mains, subwoofer, sum before, sum after.
  static std::span<const Curve> curveStyles();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SubAlign::Result result_;
  std::vector<double> after_;
};

}  // namespace ambio
