/*
 * Maps frequency responses to pixels and paints them over a labelled grid. paintEvent() draws
 * background, band, grid and labels first, then asks curves() for one path per series and strokes
 * each with the pen of the series at the same index. curves() gets its common shift from
 * referenceLevel(), which averages around the index found by referenceIndex(). The grid, the band
 * and the curves share xFor(), and the levels share yFor(), so they stay aligned at any size.
 */
#include "wizard/charts/ResponseChart.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "calibration/signal/MeasureDSP.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ChartText.h"

namespace ambio {

namespace {
constexpr std::array<int, 8> kFrequencies = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr std::array<int, 5> kLevels = {-12, -6, 0, 6, 12};
// Counted in grid indices to each side, so a full window holds 17 values and smooths out a narrow
// peak or dip at the reference.
constexpr std::ptrdiff_t kHalfWindow = 8;
}  // namespace

ResponseChart::ResponseChart(QWidget* parent) : QWidget(parent) {
  // The rounded background leaves the corners unpainted, so Qt must keep filling what lies behind
  // them.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ResponseChart::setSeries(std::vector<Series> series) {
  series_ = std::move(series);
  update();
}

void ResponseChart::setNormalizeAt(double hz) {
  normalizeAt_ = hz;
  update();
}

void ResponseChart::setBand(std::optional<HzRange> band) {
  band_ = band;
  update();
}

// The axis spans three decades, 20 Hz to 20 kHz, hence the 3: 200 Hz falls at one third of the
// width. The frequency must be above zero, and one outside the span lands outside the canvas.
double ResponseChart::xFor(double hz, double width) { return width * (std::log10(hz) - std::log10(lowHz)) / 3; }

double ResponseChart::yFor(double db, double height) {
  // Levels beyond the range run along the top or bottom edge. At a height of 200, +9 dB gives 100
  // - 0.5 * 100 = 50.
  return height / 2 - (std::clamp(db, -rangeDb, rangeDb) / rangeDb) * height / 2;
}

std::optional<std::size_t> ResponseChart::referenceIndex(std::span<const double> grid, double hz) {
  // The first match is the nearest one above only if the grid rises.
  const auto it = std::find_if(grid.begin(), grid.end(), [hz](double f) { return f >= hz; });
  if (it == grid.end()) return std::nullopt;
  return static_cast<std::size_t>(it - grid.begin());
}

std::optional<double> ResponseChart::referenceLevel(std::span<const double> grid, std::span<const double> values,
                                                    double normalizeAt) {
  if (grid.empty() || values.size() != grid.size()) return std::nullopt;
  const auto j = referenceIndex(grid, normalizeAt);
  if (!j) return std::nullopt;
  const auto n = static_cast<std::ptrdiff_t>(values.size());
  const auto centre = static_cast<std::ptrdiff_t>(*j);
  double sum = 0;
  int count = 0;
  // The window is cut at the ends of the grid and not shifted: index 3 averages indices 0 to 11.
  // Skipped values do not count in the divisor either.
  for (std::ptrdiff_t m = std::max<std::ptrdiff_t>(0, centre - kHalfWindow);
       m <= std::min(centre + kHalfWindow, n - 1); ++m) {
    if (!std::isfinite(values[m])) continue;
    sum += values[m];
    ++count;
  }
  if (count == 0) return std::nullopt;
  return sum / count;
}

std::vector<QPainterPath> ResponseChart::curves(std::span<const double> grid, std::span<const Series> series,
                                                double normalizeAt, QSizeF size) {
  if (series.empty()) return {};
  const auto ref = referenceLevel(grid, series.front().values, normalizeAt);
  if (!ref) return {};
  std::vector<QPainterPath> paths;
  for (const auto& s : series) {
    QPainterPath path;
    // A series of the wrong length still adds an empty path, which keeps the paths and the series
    // at matching indices for paintEvent().
    if (s.values.size() == grid.size()) {
      bool open = false;  // a gap (a value that is not finite) starts a new stretch
      for (std::size_t m = 0; m < grid.size(); ++m) {
        if (grid[m] < lowHz) continue;
        // One shift for all the series: with a reference of 70 dB, a value of 73 is drawn at +3 in
        // whichever curve it occurs.
        const double v = s.values[m] - *ref;
        if (!std::isfinite(v)) {
          open = false;
          continue;
        }
        const QPointF p(xFor(grid[m], size.width()), yFor(v, size.height()));
        if (open) path.lineTo(p);
        else path.moveTo(p);
        open = true;
      }
    }
    paths.push_back(path);
  }
  return paths;
}

std::span<const int> ResponseChart::gridFrequencies() { return kFrequencies; }
std::span<const int> ResponseChart::gridLevels() { return kLevels; }

QString ResponseChart::frequencyLabel(int hz) {
  // Whole division suits the round grid frequencies: 5000 becomes "5k", but 1500 would lose its
  // half and read "1k".
  return hz >= 1000 ? QString::number(hz / 1000) + QStringLiteral("k") : QString::number(hz);
}

QString ResponseChart::levelLabel(int db) { return QString::number(db); }

QPointF ResponseChart::frequencyLabelCentre(int hz, QSizeF size) {
  return {xFor(hz, size.width()) + 10, size.height() - 8};
}

QPointF ResponseChart::levelLabelCentre(int db, QSizeF size) { return {12, yFor(db, size.height()) - 7}; }

QPen ResponseChart::curvePen(const Series& series) {
  QPen pen = series.dashed ? Paint::dashedPen(series.color, 1.2, {5, 4}) : Paint::pen(series.color, 1.6);
  pen.setMiterLimit(10);
  return pen;
}

void ResponseChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF size = this->size();
  const double w = size.width();
  const double h = size.height();
  p.fillPath(Paint::continuousRect(QRectF(0, 0, w, h), 6), Theme::well);
  if (band_) {
    const double x0 = xFor(band_->lower, w);
    p.fillRect(QRectF(x0, 0, xFor(band_->upper, w) - x0, h), Theme::withOpacity(Theme::accent, 0.05));
  }
  const QFont font = Theme::systemFont(9);
  for (const int f : kFrequencies) {
    const double x = xFor(f, w);
    p.setPen(Paint::pen(Theme::stroke, 0.5));
    p.drawLine(QPointF(x, 0), QPointF(x, h));
    ChartText::centred(p, frequencyLabel(f), frequencyLabelCentre(f, size), font, Theme::faint);
  }
  for (const int v : kLevels) {
    const double y = yFor(v, h);
    p.setPen(v == 0 ? Paint::pen(Theme::strokeStrong, 1) : Paint::pen(Theme::stroke, 0.5));
    p.drawLine(QPointF(0, y), QPointF(w, y));
    ChartText::centred(p, levelLabel(v), levelLabelCentre(v, size), font, Theme::faint);
  }
  const auto paths = curves(MeasureDSP::grid(), series_, normalizeAt_, size);
  p.setBrush(Qt::NoBrush);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // A series that was skipped, or has no finite value, is passed over here without moving the
    // index of the next one.
    if (paths[i].isEmpty()) continue;
    p.setPen(curvePen(series_[i]));
    p.drawPath(paths[i]);
  }
}

}  // namespace ambio
