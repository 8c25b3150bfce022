/*
 * Computes and paints an equaliser's magnitude response. paintEvent takes its polyline from curve,
 * which gets log-spaced samples from levelsDb; there the bands become biquads whose decibels are
 * summed at each frequency. xFor and yFor turn the samples into pixels, and the grid uses the same
 * two mappings, so lines and curve agree at any widget size.
 */
#include "shell/sheets/ResponseCurve.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "audio/eq/ParametricEQ.h"
#include "platform/math/Decibel.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"

namespace ambio {

ResponseCurve::ResponseCurve(std::vector<EQBand> bands, bool compact, QColor color,
                             QWidget* parent)
    : QWidget(parent), bands_(std::move(bands)), compact_(compact), color_(color) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void ResponseCurve::setBands(std::vector<EQBand> bands) {
  // An equal list costs no repaint.
  if (bands == bands_) return;
  bands_ = std::move(bands);
  update();
}

// The 1000 is ten to the power of decades, so the two must change together. With n = 60, i = 30
// gives 20 · √1000, about 632 Hz. n must not be 0.
double ResponseCurve::frequencyAt(int i, int n) {
  return lowHz * std::pow(1000.0, static_cast<double>(i) / n);
}

double ResponseCurve::levelDb(std::span<const Biquad> sections, double freqHz) {
  // Radians per sample: 12 kHz at 48 kHz gives π/2. z1 and z2 are then the one- and two-sample
  // delays on the unit circle.
  const double w = 2 * std::numbers::pi * freqHz / sampleRate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = std::polar(1.0, -2 * w);
  double sum = 0;
  for (const Biquad& s : sections) {
    // std::norm is the squared magnitude, hence the square root below. The 1.0 in the denominator
    // takes the sections as already divided by a0.
    const double num = std::norm(s.b0 + s.b1 * z1 + s.b2 * z2);
    const double den = std::max(1e-30, std::norm(1.0 + s.a1 * z1 + s.a2 * z2));
    // Decibels add where the gains of a cascade multiply. The two floors keep a pole on the unit
    // circle from dividing by zero and a null from passing a gain of 0 on.
    sum += Decibel::fromGain(std::max(1e-9, std::sqrt(num / den)));
  }
  return sum;
}

std::vector<double> ResponseCurve::levelsDb(std::span<const EQBand> bands, int n) {
  const std::vector<Biquad> sections = ParametricEQ::coefficients(bands, sampleRate);
  std::vector<double> levels(static_cast<std::size_t>(n) + 1, 0.0);
  if (sections.empty()) return levels;
  // Each sum is clamped, so +25 dB runs along the top edge at +18.
  for (int i = 0; i <= n; ++i)
    levels[i] = std::clamp(levelDb(sections, frequencyAt(i, n)), -rangeDb, rangeDb);
  return levels;
}

// Inverse of frequencyAt: sample i lands at i / n of the width. 200 Hz is one decade above 20 Hz,
// so it sits at a third. The frequency must be above 0.
double ResponseCurve::xFor(double freqHz, double width) {
  return (std::log10(freqHz) - std::log10(lowHz)) / decades * width;
}

// y grows downwards: at height 180, +6 dB gives 90 − 30 = 60, and −18 dB gives 180.
double ResponseCurve::yFor(double levelDb, double height) {
  return height / 2 - levelDb / rangeDb * height / 2;
}

QPolygonF ResponseCurve::curve(std::span<const EQBand> bands, bool compact, QSizeF size) {
  const int n = segments(compact);
  const std::vector<double> levels = levelsDb(bands, n);
  QPolygonF points;
  points.reserve(n + 1);
  for (int i = 0; i <= n; ++i)
    points << QPointF(xFor(frequencyAt(i, n), size.width()), yFor(levels[i], size.height()));
  return points;
}

std::span<const int> ResponseCurve::gridFrequencies() {
  // Static, because the returned span only points at the array.
  static constexpr int hz[] = {50, 100, 200, 500, 1000, 2000, 5000, 10000};
  return hz;
}

std::span<const int> ResponseCurve::gridLevels() {
  static constexpr int db[] = {-12, -6, 0, 6, 12};
  return db;
}

QString ResponseCurve::frequencyLabel(int hz) {
  // Integer division: 1500 would read "1k", so grid values from 1000 up have to be whole
  // thousands.
  return hz >= 1000 ? QString::number(hz / 1000) + u'k' : QString::number(hz);
}

QString ResponseCurve::levelLabel(int db) { return QString::number(db); }

void ResponseCurve::paintGrid(QPainter& p) const {
  const double w = width();
  const double h = height();
  const QColor line = Theme::withOpacity(Theme::dim, 0.2);
  p.setFont(Theme::systemFont(9));
  // Leaves the text pen set, so both loops set the line pen again on every turn.
  const auto label = [&p](QPointF centre, const QString& text) {
    const QRectF box(centre.x() - 30, centre.y() - 8, 60, 16);
    p.setPen(Theme::dim);
    p.drawText(box, Qt::AlignCenter, text);
  };
  for (int hz : gridFrequencies()) {
    const double x = xFor(hz, w);
    p.setPen(Paint::pen(line, 0.5));
    p.drawLine(QPointF(x, 0), QPointF(x, h));
    label({x + 10, h - 8}, frequencyLabel(hz));
  }
  for (int db : gridLevels()) {
    const double y = yFor(db, h);
    p.setPen(db == 0 ? Paint::pen(Theme::withOpacity(Theme::dim, 0.5), 1) : Paint::pen(line, 0.5));
    p.drawLine(QPointF(0, y), QPointF(w, y));
    label({12, y - 7}, levelLabel(db));
  }
}

void ResponseCurve::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (compact_) {
    p.setPen(Paint::pen(Theme::stroke, 0.5));
    // Dividing by 2.0 keeps the half pixel of an odd height, matching yFor at 0 dB.
    p.drawLine(QPointF(0, height() / 2.0), QPointF(width(), height() / 2.0));
  } else {
    paintGrid(p);
  }
  p.setPen(Paint::pen(color_, compact_ ? 1.5 : 2));
  p.drawPolyline(curve(bands_, compact_, size()));
}

}  // namespace ambio
