#pragma once
// Frequency responses of the calibration on a fixed frame: 20 Hz to 20 kHz on a logarithmic axis,
// ±18 dB. Every curve is shifted by one reference level taken from the first curve around a
// chosen frequency, so the first curve passes through 0 dB there and the others keep their level
// relative to it. Values that are not finite are gaps in a curve and take no part in the
// reference. The geometry is pure so that it can be checked without widgets.
#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>
#include <span>
#include <vector>

#include "calibration/signal/HzRange.h"

namespace ambio {

class ResponseChart : public QWidget {
  Q_OBJECT
 public:
  struct Series {
    std::vector<double> values;  // dB per frequency of MeasureDSP::grid()
    QColor color;
    bool dashed = false;
  };

  explicit ResponseChart(QWidget* parent = nullptr);

  void setSeries(std::vector<Series> series);
  void setNormalizeAt(double hz);
  void setBand(std::optional<HzRange> band);
  const std::vector<Series>& series() const { return series_; }
  double normalizeAt() const { return normalizeAt_; }
  const std::optional<HzRange>& band() const { return band_; }

  static constexpr double rangeDb = 18;
  static constexpr double lowHz = 20;

  static double xFor(double hz, double width);
  static double yFor(double db, double height);

  // The first grid index at or above `hz`; none above the last grid frequency.
  static std::optional<std::size_t> referenceIndex(std::span<const double> grid, double hz);
  // The mean of the finite values within 8 indices of the reference index; none when the grid is
  // empty, the values do not match it, the index does not exist or no value there is finite.
  static std::optional<double> referenceLevel(std::span<const double> grid, std::span<const double> values,
                                              double normalizeAt);
  // One path per series (empty for a series that is skipped or draws nothing). No path at all
  // when the first series gives no reference level.
  static std::vector<QPainterPath> curves(std::span<const double> grid, std::span<const Series> series,
                                          double normalizeAt, QSizeF size);

  static std::span<const int> gridFrequencies();
  static std::span<const int> gridLevels();
  static QString frequencyLabel(int hz);  // "50", "1k"
  static QString levelLabel(int db);      // "-12", "6"
  // Centres of the labels on a canvas of that size.
  static QPointF frequencyLabelCentre(int hz, QSizeF size);
  static QPointF levelLabelCentre(int db, QSizeF size);

  static QPen curvePen(const Series& series);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::vector<Series> series_;
  double normalizeAt_ = 1000;
  std::optional<HzRange> band_;
};

}  // namespace ambio
