#include "calibration/signal/AutoEQ.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <utility>

#include "audio/eq/Biquad.h"
#include "calibration/signal/MeasureDSP.h"
#include "platform/math/Decibel.h"
#include "platform/text/Format.h"

namespace ambio::AutoEQ {

namespace {

// A band that changes the response by less than this is not worth its place.
constexpr double kSmallestGainDb = 0.5;

// cos ω, sin ω, cos 2ω, sin 2ω at every grid point (ω = 2π·f / 48000).
const std::vector<std::array<double, 4>>& trig() {
  static const std::vector<std::array<double, 4>> table = [] {
    std::vector<std::array<double, 4>> t;
    for (double f : MeasureDSP::grid()) {
      const double w = 2.0 * std::numbers::pi * f / MeasureDSP::kSampleRate;
      t.push_back({std::cos(w), std::sin(w), std::cos(2 * w), std::sin(2 * w)});
    }
    return t;
  }();
  return table;
}

// Natural logarithm of a positive, finite, normal double, to within a few ulp. The descent
// evaluates hundreds of thousands of these; unlike the library call this one vectorises (no
// branches, no integer-to-double conversion the base instruction set lacks).
inline double lnPositive(double x) {
  // x = 2^k · m with m in [√½, √2): offsetting the bits by those of √½ (and by 2^63 so that the
  // shift needs no sign) puts k in the top 12 bits.
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t shifted = bits - 0x3FE6A09E667F3BCDull + 0x8000000000000000ull;
  const double k = std::bit_cast<double>((shifted >> 52) | 0x4330000000000000ull) - (4503599627370496.0 + 2048.0);
  const double m = std::bit_cast<double>(bits - ((shifted & 0xFFF0000000000000ull) ^ 0x8000000000000000ull));
  // ln m = 2·atanh(s) with s = (m − 1)/(m + 1), |s| < 0.1716: the series to s^21 is exact to 1e-17.
  const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
  double series = 1.0 / 21;
  series = series * s2 + 1.0 / 19;
  series = series * s2 + 1.0 / 17;
  series = series * s2 + 1.0 / 15;
  series = series * s2 + 1.0 / 13;
  series = series * s2 + 1.0 / 11;
  series = series * s2 + 1.0 / 9;
  series = series * s2 + 1.0 / 7;
  series = series * s2 + 1.0 / 5;
  series = series * s2 + 1.0 / 3;
  series = series * s2 + 1.0;
  return k * std::numbers::ln2 + 2.0 * s * series;
}

void bandCurveInto(const EQBand& band, std::span<double> out) {
  const Biquad s = Biquad::design(band, MeasureDSP::kSampleRate);
  const auto& t = trig();
  const std::size_t count = std::min(out.size(), t.size());
  const std::array<double, 4>* table = t.data();
  double* result = out.data();
  for (std::size_t i = 0; i < count; ++i) {
    const double c1 = table[i][0], s1 = table[i][1], c2 = table[i][2], s2 = table[i][3];
    const double nRe = s.b0 + s.b1 * c1 + s.b2 * c2, nIm = -(s.b1 * s1 + s.b2 * s2);
    const double dRe = 1.0 + s.a1 * c1 + s.a2 * c2, dIm = -(s.a1 * s1 + s.a2 * s2);
    const double d2 = dRe * dRe + dIm * dIm;
    const double ratio = (nRe * nRe + nIm * nIm) / (d2 > 1e-30 ? d2 : 1e-30);
    result[i] = ratio > 1e-18 ? ratio : 1e-18;
  }
  // A separate pass: the compiler vectorises each loop on its own but not the two fused.
  for (std::size_t i = 0; i < count; ++i) result[i] = (10.0 / std::numbers::ln10) * lnPositive(result[i]);
}

double octavesAt(double f) {
  if (f <= 300.0) return 0.0;
  if (f < 1000.0) return 0.5 * std::log2(f / 300.0) / std::log2(1000.0 / 300.0);
  return 0.5;
}

}  // namespace

std::vector<double> curve(const EQBand& band) {
  std::vector<double> out(MeasureDSP::grid().size());
  bandCurveInto(band, out);
  return out;
}

std::vector<double> curve(std::span<const EQBand> bands) {
  std::vector<double> sum(MeasureDSP::grid().size(), 0.0), one(sum.size());
  for (const auto& band : bands) {
    bandCurveInto(band, one);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += one[i];
  }
  return sum;
}

std::vector<double> smoothed(std::span<const double> response, const std::function<double(double)>& octaves) {
  const auto& grid = MeasureDSP::grid();
  const auto count = std::min(response.size(), grid.size());
  std::vector<double> out(response.begin(), response.begin() + std::ptrdiff_t(count));
  for (std::size_t i = 0; i < count; ++i) {
    const auto h = static_cast<std::ptrdiff_t>(std::round(octaves(grid[i]) * 24.0));
    if (h < 1) continue;
    const auto lo = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, std::ptrdiff_t(i) - h));
    const auto hi = std::min(count - 1, i + static_cast<std::size_t>(h));
    double sum = 0.0;
    for (std::size_t j = lo; j <= hi; ++j) sum += Decibel::toPower(response[j]);
    out[i] = Decibel::fromPower(sum / double(hi - lo + 1));
  }
  return out;
}

std::vector<double> fitResponse(std::span<const double> response) { return smoothed(response, octavesAt); }

UsableRange usableRange(std::span<const double> measured, bool isLFE) {
  const auto& grid = MeasureDSP::grid();
  const auto s = smoothed(measured, [](double) { return 1.0; });
  const HzRange levelBand = isLFE ? HzRange{30, 80} : HzRange{500, 2500};
  const double level = MeasureDSP::bandLevel(s, levelBand);
  const auto last = std::ptrdiff_t(s.size()) - 1;

  // Lower end: the first point at least 10 dB down, walking down from the anchor.
  const double lowAnchor = isLFE ? 40.0 : 300.0;
  std::ptrdiff_t k = 0;
  while (k + 1 <= last && grid[std::size_t(k + 1)] <= lowAnchor) ++k;
  std::ptrdiff_t j = 0;
  for (std::ptrdiff_t i = k; i >= 1; --i) {
    if (s[std::size_t(i)] <= level - 10.0) {
      j = i;
      break;
    }
  }
  const double lower = std::max(1.15 * grid[std::size_t(j)], 20.0);

  // Upper end: the first point at least 12 dB down, walking up from the anchor.
  const double highAnchor = isLFE ? 80.0 : 3000.0;
  k = 0;
  while (k < last && grid[std::size_t(k)] < highAnchor) ++k;
  j = last;
  for (std::ptrdiff_t i = k; i <= last; ++i) {
    if (s[std::size_t(i)] <= level - 12.0) {
      j = i;
      break;
    }
  }
  double upper = grid[std::size_t(std::max<std::ptrdiff_t>(j, 0))] / 1.15;
  if (isLFE) upper = std::min(upper, 200.0);
  upper = std::max(upper, 2.0 * lower);
  return {{lower, upper}, levelBand};
}

// ---- The fit --------------------------------------------------------------------------------

namespace {

// Everything fixed for one call of fit, and the state the descent works on.
class Fitter {
 public:
  Fitter(std::span<const double> measured, const Options& options)
      : grid_(MeasureDSP::grid()), options_(options), m_(fitResponse(measured)) {
    const auto usable = usableRange(measured, options.isLFE);
    levelBand_ = usable.levelBand;
    lower_ = usable.range.lower;
    const double upper = usable.range.upper;
    fitHi_ = std::max(std::min(upper, options.maxFrequency), 1.5 * lower_);
    boost_ = {1.5 * lower_, std::max(1.5 * lower_, upper / 1.4)};
    minGain_ = options.isLFE ? -15.0 : -12.0;

    std::vector<double> t(grid_.size());
    for (std::size_t i = 0; i < grid_.size(); ++i) t[i] = options.target.db(grid_[i]);
    const double shift = MeasureDSP::bandLevel(m_, levelBand_) - MeasureDSP::bandLevel(t, levelBand_);
    a_.resize(grid_.size());
    for (std::size_t i = 0; i < grid_.size(); ++i) a_[i] = t[i] + shift;

    for (std::size_t i = 0; i < grid_.size(); ++i)
      if (grid_[i] >= lower_ && grid_[i] <= fitHi_) fitIndices_.push_back(i);
    eq_.assign(grid_.size(), 0.0);

    // Per-point constants of the cost, so that its loops only add.
    fitFirst_ = fitIndices_.empty() ? 0 : fitIndices_.front();
    fitEnd_ = fitIndices_.empty() ? 0 : fitIndices_.back() + 1;
    fitWeight_.resize(grid_.size());
    ceiling_.resize(grid_.size());
    for (std::size_t i = 0; i < grid_.size(); ++i) {
      fitWeight_[i] = weight(grid_[i]);
      ceiling_[i] = limit(grid_[i]) + 0.25;  // 3.25 dB inside the boost band, 0.25 dB outside
    }
  }

  void tryHighShelf();
  void placePeakBands();
  void dropCancellingPairs();
  Fit finish(std::span<const double> measured);

 private:
  double limit(double f) const { return boost_.contains(f) ? 3.0 : 0.0; }
  static double qmax(double f) { return f < 300.0 ? 12.0 : f < 1000.0 ? 4.0 : 2.0; }
  static double weight(double f) { return f <= 5000.0 ? 1.0 : 0.5; }
  double deviation(std::size_t i) const { return m_[i] + eq_[i] - a_[i]; }

  void clamp(EQBand& band) const {
    band.freq = std::clamp(band.freq, lower_, fitHi_);
    band.gainDb = std::clamp(band.gainDb, minGain_, limit(band.freq));
    band.q = std::clamp(band.q, 0.4, qmax(band.freq));
  }

  double cost(std::span<const double> eq) const;
  double bandPenalty() const { return penaltyOf(bands_); }
  static double penaltyOf(std::span<const EQBand> bands);
  double total() const { return cost(eq_) + bandPenalty(); }
  double totalWithout(std::size_t first, std::size_t second) const;
  double largestSum(std::size_t first, std::size_t second) const;
  void refine(int rounds);
  void addBand(const EQBand& band);
  void removeBand(std::size_t index);

  std::span<const double> grid_;
  Options options_;
  std::vector<double> m_;  // smoothed measurement
  std::vector<double> a_;  // aligned target
  HzRange levelBand_;
  double lower_ = 0, fitHi_ = 0, minGain_ = 0;
  HzRange boost_;
  std::vector<std::size_t> fitIndices_;  // contiguous: fitFirst_ ..< fitEnd_
  std::size_t fitFirst_ = 0, fitEnd_ = 0;
  std::vector<double> fitWeight_, ceiling_;

  struct CachedCurve {
    EQType type = EQType::peak;
    double freq = 0, gainDb = 0, q = 0;
    std::vector<double> curve;
  };
  static constexpr std::size_t kTrialCacheSize = 8;
  void trialCurveOf(std::size_t b, std::vector<double>& out);

  std::vector<EQBand> bands_;
  std::vector<std::vector<double>> curves_;  // one per band
  std::vector<double> eq_;                   // the sum of curves_
  std::vector<std::vector<CachedCurve>> trialCache_;  // one per band
  std::vector<std::size_t> nextSlot_;                 // one per band
};

double Fitter::cost(std::span<const double> eq) const {
  // Four running sums instead of one: the additions no longer wait on each other.
  std::array<double, 4> fitSum{}, limitSum{};
  for (std::size_t i = fitFirst_; i < fitEnd_; ++i) {
    const double e = m_[i] + eq[i] - a_[i];
    // Dips count 0.6 times and no deeper than 6 dB: filling them costs more than it gives.
    const double above = e > 0.0 ? e : 0.0;
    const double below = e < 0.0 ? e : 0.0;
    const double r = above + 0.6 * (below > -6.0 ? below : -6.0);
    fitSum[i % 4] += fitWeight_[i] * r * r;
  }
  for (std::size_t i = 0; i < eq.size(); ++i) {
    const double over = eq[i] - ceiling_[i];
    limitSum[i % 4] += over > 0.0 ? 40.0 * over * over : 0.0;
  }
  return ((fitSum[0] + fitSum[1]) + (fitSum[2] + fitSum[3])) + ((limitSum[0] + limitSum[1]) + (limitSum[2] + limitSum[3]));
}

double Fitter::penaltyOf(std::span<const EQBand> bands) {
  double sum = 0.0;
  for (const auto& b : bands) sum += (b.type == EQType::highShelf ? 0.2 : 0.8) * b.gainDb * b.gainDb;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    for (std::size_t j = i + 1; j < bands.size(); ++j) {
      const double d = std::abs(std::log2(bands[i].freq / bands[j].freq));
      const double p = bands[i].gainDb * bands[j].gainDb;
      // Opposing bands closer than 3/4 octave, like bands closer than 1/6 octave.
      sum += p < 0.0 ? 3.0 * std::abs(p) * std::max(0.0, 1.0 - d / 0.75)
                     : 2.0 * std::abs(p) * std::max(0.0, 1.0 - 6.0 * d);
    }
  }
  return sum;
}

// The total cost with two of the bands taken away.
double Fitter::totalWithout(std::size_t first, std::size_t second) const {
  std::vector<double> eq = eq_;
  for (std::size_t i = 0; i < eq.size(); ++i) eq[i] -= curves_[first][i] + curves_[second][i];
  std::vector<EQBand> rest;
  for (std::size_t b = 0; b < bands_.size(); ++b)
    if (b != first && b != second) rest.push_back(bands_[b]);
  return cost(eq) + penaltyOf(rest);
}

void Fitter::addBand(const EQBand& band) {
  bands_.push_back(band);
  curves_.push_back(curve(band));
  trialCache_.emplace_back();
  nextSlot_.push_back(0);
  for (std::size_t i = 0; i < eq_.size(); ++i) eq_[i] += curves_.back()[i];
}

void Fitter::removeBand(std::size_t index) {
  for (std::size_t i = 0; i < eq_.size(); ++i) eq_[i] -= curves_[index][i];
  bands_.erase(bands_.begin() + std::ptrdiff_t(index));
  curves_.erase(curves_.begin() + std::ptrdiff_t(index));
  trialCache_.erase(trialCache_.begin() + std::ptrdiff_t(index));
  nextSlot_.erase(nextSlot_.begin() + std::ptrdiff_t(index));
}

// Coordinate descent: each band's frequency, gain and Q in turn, one step down then one up.
void Fitter::refine(int rounds) {
  double freqFactor = std::pow(2.0, 1.0 / 6.0), gainStep = 1.0, qFactor = 1.4;
  double current = total();
  std::vector<double> trialCurve(eq_.size()), trialEq(eq_.size());
  for (int pass = 0; pass < rounds; ++pass) {
    bool moved = false;
    for (std::size_t b = 0; b < bands_.size(); ++b) {
      for (int parameter = 0; parameter < 3; ++parameter) {
        for (int direction : {-1, +1}) {
          const EQBand saved = bands_[b];
          EQBand& band = bands_[b];
          if (parameter == 0) band.freq = direction < 0 ? band.freq / freqFactor : band.freq * freqFactor;
          if (parameter == 1) band.gainDb += direction * gainStep;
          if (parameter == 2) band.q = direction < 0 ? band.q / qFactor : band.q * qFactor;
          clamp(band);
          trialCurveOf(b, trialCurve);
          for (std::size_t i = 0; i < eq_.size(); ++i) trialEq[i] = eq_[i] + (trialCurve[i] - curves_[b][i]);
          const double trial = cost(trialEq) + bandPenalty();
          if (trial < current - 1e-9) {
            current = trial;
            curves_[b].swap(trialCurve);
            eq_.swap(trialEq);
            moved = true;
          } else {
            band = saved;
          }
        }
      }
    }
    if (moved) continue;
    gainStep /= 2.0;
    freqFactor = std::sqrt(freqFactor);
    qFactor = std::sqrt(qFactor);
    if (gainStep < 0.05) break;
  }
}

// A band that did not move in the last pass is tried at the same states again, so its recent
// trial curves are kept (exact parameter match; the result is the same as recomputing).
void Fitter::trialCurveOf(std::size_t b, std::vector<double>& out) {
  const EQBand& band = bands_[b];
  auto& cache = trialCache_[b];
  for (const auto& entry : cache) {
    if (entry.type == band.type && entry.freq == band.freq && entry.gainDb == band.gainDb && entry.q == band.q) {
      std::copy(entry.curve.begin(), entry.curve.end(), out.begin());
      return;
    }
  }
  bandCurveInto(band, out);
  if (cache.size() < kTrialCacheSize) cache.emplace_back();
  auto& slot = cache[nextSlot_[b]];
  nextSlot_[b] = (nextSlot_[b] + 1) % kTrialCacheSize;
  slot = {band.type, band.freq, band.gainDb, band.q, out};
}

void Fitter::tryHighShelf() {
  if (options_.isLFE || options_.maxBands < 2) return;
  double sum = 0.0;
  int count = 0;
  for (std::size_t i : fitIndices_) {
    if (grid_[i] < 5000.0 || grid_[i] > 12000.0) continue;
    sum += a_[i] - m_[i];
    ++count;
  }
  if (count < 11) return;
  const double m = sum / count;
  if (!(m < -1.5)) return;  // the top octaves are not clearly too loud

  EQBand shelf;
  shelf.type = EQType::highShelf;
  shelf.enabled = true;
  shelf.freq = std::min(fitHi_, std::max(lower_, 4000.0));
  shelf.gainDb = std::min(limit(shelf.freq), std::max(m, minGain_));
  shelf.q = 0.6;
  const double c0 = total();
  addBand(shelf);
  refine(30);
  if (total() > 0.98 * c0) {
    bands_.clear();
    curves_.clear();
    trialCache_.clear();
    nextSlot_.clear();
    eq_.assign(eq_.size(), 0.0);
  }
}

void Fitter::placePeakBands() {
  std::set<std::size_t> tried;
  const auto last = grid_.size() - 1;
  for (int attempt = 0; attempt < 3 * options_.maxBands && std::ssize(bands_) < options_.maxBands; ++attempt) {
    if (fitIndices_.empty()) return;
    // Candidate: the largest weighted deviation; dips only where a boost is allowed.
    std::size_t c = 0;
    double best = -1.0;
    for (std::size_t i : fitIndices_) {
      if (tried.contains(i)) continue;
      const double e = deviation(i);
      if (e < 0.0 && !boost_.contains(grid_[i])) continue;
      const double score = e >= 0.0 ? weight(grid_[i]) * e : weight(grid_[i]) * 0.48 * std::min(-e, 6.0);
      if (score > best) {
        best = score;
        c = i;
      }
    }
    if (best < 1.0) return;

    // Width: out to where the deviation falls to half or changes sign.
    const double d = deviation(c);
    auto holds = [&](std::size_t i) { return std::abs(deviation(i)) > std::abs(d) / 2 && (deviation(i) > 0) == (d > 0); };
    std::size_t down = c, up = c;
    while (down > 0) {
      --down;
      if (!holds(down)) break;
    }
    while (up < last) {
      ++up;
      if (!holds(up)) break;
    }
    const double octaves = std::max(std::log2(grid_[up] / grid_[down]), 1.0 / 12.0);
    const double span = std::pow(2.0, octaves);

    EQBand band;
    band.type = EQType::peak;
    band.enabled = true;
    band.freq = grid_[c];
    band.q = std::sqrt(span) / (span - 1.0);
    band.gainDb = d > 0.0 ? -d : std::min(limit(grid_[c]), std::min(6.0, -d));
    clamp(band);

    const double before = total();
    addBand(band);
    refine(30);
    if (total() > 0.98 * before) {
      // Not worth its place: drop it (the others keep what the descent did to them).
      removeBand(bands_.size() - 1);
      for (std::size_t i = c >= 8 ? c - 8 : 0; i <= std::min(last, c + 8); ++i) tried.insert(i);
    }
  }
}

// Two bands of opposite gain close together can largely cancel each other, and the descent,
// which moves one parameter of one band at a time, cannot take both away. A pair at one
// frequency (less than 1/12 octave apart), or whose summed response stays below half the
// smaller band's gain (or below the smallest gain the fit keeps), undoes itself: it is never
// left, and of the fit without both, without the one or without the other, each refined again,
// the one of lowest total cost stays. Any other pair of opposite bands goes, the rest refined
// again, when the total cost without it is lower. Of several pairs the change of lowest total
// cost comes first; the search repeats until no pair is left to change (each change drops a
// band).
void Fitter::dropCancellingPairs() {
  for (;;) {
    const double kept = total();
    std::optional<Fitter> best;
    auto consider = [&](std::initializer_list<std::size_t> dropped) {
      Fitter trial = *this;
      for (auto b = std::rbegin(dropped); b != std::rend(dropped); ++b) trial.removeBand(*b);  // the later first
      trial.refine(30);
      if (!best || trial.total() < best->total()) best = std::move(trial);
    };
    for (std::size_t i = 0; i < bands_.size(); ++i) {
      for (std::size_t j = i + 1; j < bands_.size(); ++j) {
        if (!(bands_[i].gainDb * bands_[j].gainDb < 0.0)) continue;
        const double smaller = std::min(std::abs(bands_[i].gainDb), std::abs(bands_[j].gainDb));
        const bool oneFrequency = std::abs(std::log2(bands_[i].freq / bands_[j].freq)) < 1.0 / 12.0;
        if (oneFrequency || largestSum(i, j) < std::max(kSmallestGainDb, 0.5 * smaller)) {
          consider({i, j});
          consider({i});
          consider({j});
        } else if (totalWithout(i, j) < kept - 1e-9) {
          consider({i, j});
        }
      }
    }
    if (!best) return;
    *this = std::move(*best);
  }
}

// The largest magnitude of two bands' summed response, in dB.
double Fitter::largestSum(std::size_t first, std::size_t second) const {
  double largest = 0.0;
  for (std::size_t i = 0; i < eq_.size(); ++i)
    largest = std::max(largest, std::abs(curves_[first][i] + curves_[second][i]));
  return largest;
}

Fit Fitter::finish(std::span<const double> measured) {
  std::vector<EQBand> kept;
  for (auto band : bands_) {
    if (std::abs(band.gainDb) < kSmallestGainDb) continue;
    // The doubles nearest the decimals, so stored and exported values read -3.4 and 4.35.
    band.gainDb = platform::roundHalfAway(band.gainDb, 0.1);
    band.q = platform::roundHalfAway(band.q, 0.01);
    band.freq = std::round(band.freq);
    kept.push_back(band);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const EQBand& a, const EQBand& b) { return a.freq < b.freq; });
  Fit result;
  result.eqCurve = curve(kept);
  result.corrected.resize(grid_.size());
  for (std::size_t i = 0; i < grid_.size(); ++i) result.corrected[i] = measured[i] + result.eqCurve[i];
  result.bands = std::move(kept);
  result.range = {lower_, fitHi_};
  result.levelBand = levelBand_;
  result.target = a_;
  return result;
}

bool usable(std::span<const double> measured) {
  return measured.size() == MeasureDSP::grid().size() &&
         std::all_of(measured.begin(), measured.end(), [](double v) { return std::isfinite(v); });
}

// No correction: the measurement as it is, against the target aligned to it where possible.
Fit unfitted(std::span<const double> measured, const Options& options) {
  const auto& grid = MeasureDSP::grid();
  const std::vector<double> flat(grid.size(), 0.0);
  const auto usableFlat = usableRange(flat, options.isLFE);
  Fit result;
  result.range = usableFlat.range;
  result.levelBand = usableFlat.levelBand;
  result.eqCurve = flat;
  result.target.resize(grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) result.target[i] = options.target.db(grid[i]);
  result.corrected.assign(measured.begin(), measured.begin() + std::ptrdiff_t(std::min(measured.size(), grid.size())));
  result.corrected.resize(grid.size(), MeasureDSP::kFloorDb);
  return result;
}

}  // namespace

Fit fit(std::span<const double> measured, const Options& options) {
  if (!usable(measured)) return unfitted(measured, options);
  Fitter fitter(measured, options);
  fitter.tryHighShelf();
  fitter.placePeakBands();
  fitter.dropCancellingPairs();
  return fitter.finish(measured);
}

}  // namespace ambio::AutoEQ
