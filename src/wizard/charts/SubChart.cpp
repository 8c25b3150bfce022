/*
 * Shows the subwoofer alignment as four curves on one scale: mains, sub, their sum before and the
 * curve given as after. The vertical axis has no fixed level; top() places its upper edge 3 dB
 * above the highest finite value of all four, and yFor() shows the 30 dB below it. paintEvent()
 * draws the crossover band and the grid first, then passes that one top to curve() for each list,
 * so the curves can be compared with each other.
 */
#include "wizard/charts/SubChart.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ChartText.h"

namespace ambio {

namespace {
constexpr std::array<int, 10> kFrequencies = {20, 30, 40, 50, 60, 80, 100, 150, 200, 300};
// In dB below the upper edge, not levels. depthLabel() turns them into levels relative to the
// highest value: depth 12 reads -9.
constexpr std::array<int, 5> kDepths = {0, 6, 12, 18, 24};
// The order is that of the values array in paintEvent(), which pairs the two by index; the last
// entry is drawn on top.
const std::array<SubChart::Curve, 4> kCurves = {{
    {Theme::withOpacity(Theme::dim, 0.8), 1.2, true},
    {Theme::withOpacity(Theme::lfe, 0.9), 1.2, true},
    {Theme::withOpacity(Theme::danger, 0.75), 1.4, false},
    {Theme::accent, 2.2, false},
}};
}  // namespace

SubChart::SubChart(QWidget* parent) : QWidget(parent) {}

void SubChart::setCurves(SubAlign::Result result, std::vector<double> after) {
  result_ = std::move(result);
  after_ = std::move(after);
  update();
}

double SubChart::top(std::span<const double> after, const SubAlign::Result& r) {
  // Starting from minus infinity lets levels that are all negative set the top: a highest value of
  // -10 gives -7. With no finite value at all it stays infinite and the top falls back to 3.
  double highest = -INFINITY;
  for (const auto list : {after, std::span<const double>(r.sumBefore), std::span<const double>(r.mains),
                          std::span<const double>(r.sub)})
    for (const double v : list)
      if (std::isfinite(v)) highest = std::max(highest, v);
  return std::isfinite(highest) ? 3 + highest : 3;
}

// The axis runs from 20 to 300 Hz, a ratio of 15, so the whole width is log10(15).
double SubChart::xFor(double hz, double width) { return width * (std::log10(hz) - std::log10(20.0)) / std::log10(15.0); }

// With a top of 5 and a height of 300, -10 dB lies 15 dB down, at 150. Anything more than 30 dB
// down runs along the bottom edge.
double SubChart::yFor(double db, double top, double height) { return std::clamp(top - db, 0.0, 30.0) / 30 * height; }

QPainterPath SubChart::curve(std::span<const double> freqs, std::span<const double> values, double top, QSizeF size) {
  QPainterPath path;
  bool open = false;
  for (std::size_t i = 0; i < freqs.size() && i < values.size(); ++i) {
    // A skipped value does not end the stretch: the next usable point is joined to the last one by
    // a straight line. The negated test also catches a frequency that is not a number.
    if (!(freqs[i] > 0) || !std::isfinite(freqs[i]) || !std::isfinite(values[i])) continue;
    const QPointF p(xFor(freqs[i], size.width()), yFor(values[i], top, size.height()));
    if (open) path.lineTo(p);
    else path.moveTo(p);
    open = true;
  }
  return path;
}

std::span<const int> SubChart::gridFrequencies() { return kFrequencies; }
std::span<const int> SubChart::gridDepths() { return kDepths; }
QString SubChart::depthLabel(int depth) { return depth == 0 ? QStringLiteral("+3") : QString::number(3 - depth); }
std::span<const SubChart::Curve> SubChart::curveStyles() { return kCurves; }

void SubChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QSizeF size = this->size();
  const double w = size.width();
  const double h = size.height();
  p.fillPath(Paint::continuousRect(QRectF(0, 0, w, h), 6), Theme::well);
  const double x0 = xFor(result_.crossover.lower, w);
  p.fillRect(QRectF(x0, 0, xFor(result_.crossover.upper, w) - x0, h), Theme::withOpacity(Theme::accent, 0.06));
  const QFont font = Theme::systemFont(9);
  for (const int f : kFrequencies) {
    const double x = xFor(f, w);
    p.setPen(Paint::pen(Theme::stroke, 0.5));
    p.drawLine(QPointF(x, 0), QPointF(x, h));
    ChartText::centred(p, QString::number(f), {x + 9, h - 8}, font, Theme::faint);
  }
  for (const int d : kDepths) {
    // The grid is placed by depth alone, so its lines stay put while the curves move with their
    // top.
    const double y = d / 30.0 * h;
    p.setPen(Paint::pen(Theme::stroke, 0.5));
    p.drawLine(QPointF(0, y), QPointF(w, y));
    ChartText::centred(p, depthLabel(d), {12, y + 7}, font, Theme::faint);
  }
  // The curve layer.
  const double t = top(after_, result_);
  const std::array<const std::vector<double>*, 4> values = {&result_.mains, &result_.sub, &result_.sumBefore, &after_};
  p.setBrush(Qt::NoBrush);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Lists of unequal length are drawn up to the shorter one, so an empty after list simply adds
    // no curve.
    const auto path = curve(result_.freqs, *values[i], t, size);
    if (path.isEmpty()) continue;
    QPen pen = kCurves[i].dashed ? Paint::dashedPen(kCurves[i].color, kCurves[i].width, {4, 3})
                                 : Paint::pen(kCurves[i].color, kCurves[i].width);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.drawPath(path);
  }
}

}  // namespace ambio
