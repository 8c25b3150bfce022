// The equaliser fit never leaves two bands that undo each other, and how far its curve moves
// when the measurement carries a little noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "calibration/signal/AutoEQ.h"
#include "calibration/signal/MeasureDSP.h"
#include "support/Band.h"

namespace ambio {
namespace {

const std::vector<double>& grid() { return MeasureDSP::grid(); }

struct Dip {
  double centreHz, depthDb, widthOctaves;  // a Gaussian in log frequency; a positive depth is a peak
};

// A subwoofer as the listening position hears it: an 80 Hz low pass and a 25 Hz high pass, and
// two room features.
std::vector<double> subwooferWith(Dip a, Dip b) {
  std::vector<double> r(grid().size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double f = grid()[i];
    r[i] = 80 - 10 * std::log10(1 + std::pow(f / 80.0, 8)) - 10 * std::log10(1 + std::pow(25.0 / f, 4));
    for (const Dip& d : {a, b}) {
      const double x = std::log2(f / d.centreHz) / d.widthOctaves;
      r[i] += d.depthDb * std::exp(-0.5 * x * x);
    }
  }
  return r;
}

// The built-in studio's subwoofer (docs/virtual-hardware.md): a 100 Hz fourth-order low pass,
// the room's modes at 42, 68 and 115 Hz, and a reflection 1.5 m longer at -3 dB.
std::vector<double> studioSubwoofer() {
  using test::band;
  const auto path = AutoEQ::curve(std::vector<EQBand>{
      band(EQType::lowPass, 100, 0, 0.54119610), band(EQType::lowPass, 100, 0, 1.30656296),
      band(EQType::peak, 42, 6, 4), band(EQType::peak, 68, -5, 5), band(EQType::peak, 115, 4, 3)});
  std::vector<double> r(grid().size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double delay = 1.5 / 343.0;
    const auto reflected = 1.0 + std::pow(10.0, -3 / 20.0) * std::polar(1.0, -2 * std::numbers::pi * grid()[i] * delay);
    r[i] = 75 + path[i] + 20 * std::log10(std::abs(reflected));
  }
  return r;
}

AutoEQ::Options subwooferOptions() {
  AutoEQ::Options o;
  o.maxBands = 10;
  o.isLFE = true;
  return o;
}

// Two bands of opposite gain at one frequency, or whose summed response stays below half the
// smaller one's gain: together they change next to nothing.
bool undoEachOther(const EQBand& a, const EQBand& b) {
  if (!(a.gainDb * b.gainDb < 0)) return false;
  if (std::abs(std::log2(a.freq / b.freq)) < 1.0 / 24) return true;
  const auto sum = AutoEQ::curve(std::vector<EQBand>{a, b});
  double largest = 0;
  for (double v : sum) largest = std::max(largest, std::abs(v));
  return largest < 0.5 * std::min(std::abs(a.gainDb), std::abs(b.gainDb));
}

void expectNoBandsUndoingEachOther(const AutoEQ::Fit& fit) {
  for (std::size_t i = 0; i < fit.bands.size(); ++i)
    for (std::size_t j = i + 1; j < fit.bands.size(); ++j)
      EXPECT_FALSE(undoEachOther(fit.bands[i], fit.bands[j]))
          << fit.bands[i].freq << " Hz " << fit.bands[i].gainDb << " dB Q " << fit.bands[i].q << " against "
          << fit.bands[j].freq << " Hz " << fit.bands[j].gainDb << " dB Q " << fit.bands[j].q;
}

// How far the fitted curve moves from 20 to 200 Hz over fits of the same response with seeded
// noise of ±noiseDb at every grid point: the largest spread (highest less lowest) at any point,
// and the root mean square distance from the mean curve.
struct Spread {
  double largestDb = 0, rmsDb = 0;
};

Spread spreadUnderNoise(const std::vector<double>& response, double noiseDb, int fits,
                        std::vector<AutoEQ::Fit>& out) {
  std::vector<std::vector<double>> curves;
  for (int seed = 0; seed < fits; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> noise(-noiseDb, noiseDb);
    auto noisy = response;
    for (double& v : noisy) v += noise(rng);
    out.push_back(AutoEQ::fit(noisy, subwooferOptions()));
    curves.push_back(out.back().eqCurve);
  }
  Spread s;
  double squares = 0;
  int count = 0;
  for (std::size_t i = 0; i < grid().size(); ++i) {
    if (grid()[i] < 20 || grid()[i] > 200) continue;
    double lowest = curves[0][i], highest = curves[0][i], mean = 0;
    for (const auto& c : curves) {
      lowest = std::min(lowest, c[i]);
      highest = std::max(highest, c[i]);
      mean += c[i] / double(curves.size());
    }
    for (const auto& c : curves) squares += (c[i] - mean) * (c[i] - mean), ++count;
    s.largestDb = std::max(s.largestDb, highest - lowest);
  }
  s.rmsDb = std::sqrt(squares / count);
  return s;
}

}  // namespace

// Each of these made the fit end with two bands of opposite gain at one frequency (47 Hz -2.3
// and +2.5 dB; 30 Hz -3.0 and +2.9 dB; 42 Hz -2.5 and 44 Hz +2.4 dB).
TEST(AutoEQPairs, NoTwoBandsUndoEachOther) {
  struct Case {
    const char* name;
    Dip a, b;
  } cases[] = {
      {"a dip at 70 Hz below a wide one at 110 Hz", {110, -3, 0.3}, {70, -4, 0.2}},
      {"dips at 70 and 110 Hz", {110, -4, 0.2}, {70, -4, 0.2}},
      {"a 40 Hz mode below a dip at 100 Hz", {100, -4, 0.2}, {40, 6, 0.2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fit = AutoEQ::fit(subwooferWith(c.a, c.b), subwooferOptions());
    EXPECT_FALSE(fit.bands.empty()) << "the room still gets its correction";
    expectNoBandsUndoingEachOther(fit);
  }
}

// The built-in studio's subwoofer measured 50 times with noise of ±0.2 dB: the bound holds the
// figure docs/calibration.md gives (deterministic: seeded noise, no threads).
TEST(AutoEQPairs, SmallNoiseMovesTheSubwoofersCurveWithinItsMeasuredSpread) {
  std::vector<AutoEQ::Fit> fits;
  const Spread s = spreadUnderNoise(studioSubwoofer(), 0.2, 50, fits);
  RecordProperty("largest_spread_db", std::to_string(s.largestDb));
  RecordProperty("rms_spread_db", std::to_string(s.rmsDb));
  for (const auto& fit : fits) expectNoBandsUndoingEachOther(fit);
  EXPECT_LE(s.largestDb, 3.9);
  EXPECT_LE(s.rmsDb, 0.30);
}

}  // namespace ambio
