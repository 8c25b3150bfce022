/*
 * Gives the level each target curve wants at a frequency, and maps the curves to and from their
 * stored names. db() computes three of the curves by formula and sends the fourth through
 * interpolate() with a fixed table.
 */
#include "audio/eq/TargetCurve.h"

#include <array>

#include "audio/model/RawValues.h"
#include <cmath>

namespace ambio {
namespace {

// Indexed by the case in rawValue(), so the order must match TargetCurve::Case.
constexpr std::array<const char16_t*, 4> raws{u"flat", u"studio", u"atmosMusic", u"warm"};

constexpr std::array<TargetCurve, 4> all{TargetCurve::flat, TargetCurve::studio,
                                         TargetCurve::atmosMusic, TargetCurve::warm};

constexpr std::array<TargetCurve::Point, 29> atmosMusicPoints{{
    {32, -1},      {40, 0},       {50, 1},       {63, 1},        {79, 1},       {100, 1},
    {126, 1},      {158, 0},      {200, 0},      {251, 0},       {316, 0},      {398, 0},
    {501, 0},      {631, 0},      {794, 0},      {1000, 0},      {1259, 0},     {1585, 0},
    {1995, -0.5},  {2512, -1},    {3162, -1.5},  {3981, -2},     {5012, -2.5},  {6310, -3},
    {7943, -3.5},  {10000, -4},   {12589, -5},   {15849, -6},    {19953, -7},
}};

}  // namespace

std::optional<TargetCurve> TargetCurve::fromRawValue(QStringView raw) {
  return caseWithRawValue(raw, all, raws);
}

std::span<const TargetCurve> TargetCurve::allCases() { return all; }
std::span<const TargetCurve::Point> TargetCurve::atmosMusicTable() { return atmosMusicPoints; }
QString TargetCurve::rawValue() const { return QString::fromUtf16(raws[case_]); }

double TargetCurve::db(double f) const {
  switch (case_) {
    case flat:
      return 0;
    case studio:
      // Falls 0.6 dB per octave above 1 kHz: −0.6 dB at 2 kHz, −1.2 dB at 4 kHz.
      return f <= 1000 ? 0 : -0.6 * std::log2(f / 1000);
    case atmosMusic:
      return interpolate(atmosMusicPoints, f);
    case warm: {
      // A bass lift that nears 4 dB towards 0 Hz, is 2 dB at 90 Hz and has shrunk to about 0.04 dB
      // at 900 Hz.
      const double lowShelf = 4 / ((f / 90) * (f / 90) + 1);
      return f > 1000 ? lowShelf - 0.9 * std::log2(f / 1000) : lowShelf;
    }
  }
  return 0;
}

double TargetCurve::interpolate(std::span<const Point> points, double x) {
  if (points.empty()) return 0;
  if (x <= points.front().first) return points.front().second;
  if (x >= points.back().first || points.size() == 1) return points.back().second;
  // The returns above leave x strictly between the first and last points, so the search stops
  // within the table.
  std::size_t i = 1;
  while (x > points[i].first) ++i;
  const auto [f0, d0] = points[i - 1];
  const auto [f1, d1] = points[i];
  // The ratio of logarithms is the share of the way in octaves: between {40, 0} and {50, 1}, 44.7
  // Hz is halfway and gives about 0.5 dB. Frequencies must be positive.
  return d0 + (d1 - d0) * std::log(x / f0) / std::log(f1 / f0);
}

}  // namespace ambio
