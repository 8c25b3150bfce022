/*
 * Checks the automatic equaliser against curves built by hand on the shared frequency grid, where
 * index i means the same frequency in the measurement, the EQ curve, the target and the corrected
 * result. The helpers start from a flat level or a speaker-like roll-off and add Gaussian bumps or
 * dips. The fit tests pass these through AutoEQ::fit and send most results to expectWellFormed,
 * which holds the limits common to them; each test then adds its own expectation. Band curves,
 * smoothing and the usable range are tested separately, so a failure there helps to explain a
 * failing fit.
 */
#include "calibration/signal/AutoEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "calibration/signal/MeasureDSP.h"
#include "platform/text/Format.h"

using namespace ambio;

namespace {

const std::vector<double>& grid() { return MeasureDSP::grid(); }

std::vector<double> flatAt(double levelDb) { return std::vector<double>(grid().size(), levelDb); }

// A bump of heightDb, Gaussian in log frequency, with the given width (octaves, one sigma).
std::vector<double> withBump(std::vector<double> r, double centreHz, double heightDb, double sigmaOctaves) {
  for (std::size_t i = 0; i < r.size(); ++i) {
    // Distance from the centre in sigmas: a 6 dB bump reads 6 dB at the centre and 6 · exp(-0.5) ≈
    // 3.6 dB one sigma away. A negative heightDb makes a dip.
    const double x = std::log2(grid()[i] / centreHz) / sigmaOctaves;
    r[i] += heightDb * std::exp(-0.5 * x * x);
  }
  return r;
}

// A speaker with 2nd-order roll-offs at 40 Hz and 8 kHz, as a usable range needs.
std::vector<double> speakerAt(double levelDb) {
  std::vector<double> r = flatAt(levelDb);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const double f = grid()[i];
    // Each term is 10·log10(2) ≈ 3 dB down at its own corner and tends to 12 dB per octave beyond
    // it. In mid-band both are close to 0, so the level there stays at levelDb.
    r[i] += -10 * std::log10(1 + std::pow(40.0 / f, 4)) - 10 * std::log10(1 + std::pow(f / 8000.0, 4));
  }
  return r;
}

AutoEQ::Options options(int maxBands = 10, bool lfe = false) {
  AutoEQ::Options o;
  // With a flat target, the bands a fit returns come from the measured shape and not from a tilt
  // in the target.
  o.target = TargetCurve::flat;
  o.maxBands = maxBands;
  o.isLFE = lfe;
  return o;
}

// Digits after the decimal point of a printed number.
std::size_t fractionDigits(const std::string& text) {
  const auto point = text.find('.');
  // For "4.35" the size is 4 and the point is at 1, which gives 2 digits; a whole number printed
  // without a point gives 0.
  return point == std::string::npos ? 0 : text.size() - point - 1;
}

// Limits that a fit must keep whatever the measurement. The ASSERTs need a void function and leave
// only this helper, so the calling test carries on after one fails.
void expectWellFormed(const AutoEQ::Fit& fit, const AutoEQ::Options& o) {
  ASSERT_EQ(fit.eqCurve.size(), grid().size());
  ASSERT_EQ(fit.corrected.size(), grid().size());
  ASSERT_EQ(fit.target.size(), grid().size());
  // A negative maxBands counts as zero here. std::ssize keeps the comparison signed.
  EXPECT_LE(std::ssize(fit.bands), std::max(o.maxBands, 0));
  for (std::size_t i = 0; i < fit.bands.size(); ++i) {
    const auto& b = fit.bands[i];
    if (i > 0) { EXPECT_LE(fit.bands[i - 1].freq, b.freq) << "sorted by frequency"; }
    EXPECT_TRUE(b.enabled);
    EXPECT_GE(std::abs(b.gainDb), 0.5);
    // The tolerance allows for the multiplication by 10, so this check alone would also pass
    // -3.4000000000000004; the digit count below rules that out.
    EXPECT_NEAR(b.gainDb * 10, std::round(b.gainDb * 10), 1e-9) << "0.1 dB steps";
    EXPECT_NEAR(b.q * 100, std::round(b.q * 100), 1e-9) << "0.01 steps";
    // Stored and exported as written: -3.4 and 4.35, never -3.4000000000000004.
    EXPECT_LE(fractionDigits(platform::shortestDecimal(b.gainDb)), 1u) << platform::shortestDecimal(b.gainDb);
    EXPECT_LE(fractionDigits(platform::shortestDecimal(b.q)), 2u) << platform::shortestDecimal(b.q);
    EXPECT_EQ(b.freq, std::round(b.freq));
    EXPECT_GE(b.q, 0.4 - 1e-9);
    // The Q limit falls in steps as frequency rises. The extra 0.005 is half of the 0.01 step, the
    // most that rounding can add to a Q lying at its limit.
    EXPECT_LE(b.q, (b.freq < 300 ? 12.0 : b.freq < 1000 ? 4.0 : 2.0) + 0.005);
    EXPECT_LE(b.gainDb, 3.0);
    EXPECT_GE(b.gainDb, o.isLFE ? -15.0 : -12.0);
  }
}

}  // namespace

TEST(AutoEQCurve, MatchesTheAnalyticSectionResponse) {
  // Each section evaluated independently: cookbook coefficients, H(e^jω) in complex arithmetic.
  struct Case {
    EQType type;
    double freq, gainDb, q;
  } cases[] = {{EQType::peak, 1000, -6, 2}, {EQType::peak, 80, 4.5, 8}, {EQType::highShelf, 4000, -3, 0.6},
               {EQType::lowShelf, 200, 5, 0.7}, {EQType::lowPass, 120, 0, 0.7071}, {EQType::highPass, 30, 0, 0.5}};
  for (const auto& c : cases) {
    EQBand band;
    band.type = c.type;
    band.freq = c.freq;
    band.gainDb = c.gainDb;
    band.q = c.q;
    const auto got = AutoEQ::curve(band);
    const double w0 = 2 * std::numbers::pi * c.freq / 48000, cs = std::cos(w0), al = std::sin(w0) / (2 * c.q);
    // A is the square root of the linear gain, since a peak section's response at its centre is
    // A². For -6 dB, A ≈ 0.708 and A² ≈ 0.501. The two pass filters use neither A nor sq.
    const double A = std::pow(10, c.gainDb / 40), sq = 2 * std::sqrt(A) * al;
    std::array<double, 6> k{};  // b0 b1 b2 a0 a1 a2
    switch (c.type) {
      case EQType::peak: k = {1 + al * A, -2 * cs, 1 - al * A, 1 + al / A, -2 * cs, 1 - al / A}; break;
      case EQType::lowShelf:
        k = {A * ((A + 1) - (A - 1) * cs + sq), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - sq),
             (A + 1) + (A - 1) * cs + sq, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - sq};
        break;
      case EQType::highShelf:
        k = {A * ((A + 1) + (A - 1) * cs + sq), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - sq),
             (A + 1) - (A - 1) * cs + sq, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - sq};
        break;
      case EQType::lowPass: k = {(1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + al, -2 * cs, 1 - al}; break;
      case EQType::highPass: k = {(1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + al, -2 * cs, 1 - al}; break;
    }
    for (std::size_t i = 0; i < grid().size(); ++i) {
      // z stands for a delay of one sample, e^(-jω), at this grid frequency. Dividing the two
      // polynomials below makes a separate normalisation by a0 unnecessary.
      const auto z = std::polar(1.0, -2 * std::numbers::pi * grid()[i] / 48000);
      const auto h = (k[0] + k[1] * z + k[2] * z * z) / (k[3] + k[4] * z + k[5] * z * z);
      // The floor keeps a zero magnitude from becoming minus infinity. None of these cases reaches
      // it: the lowest value is the 120 Hz low pass at the top of the grid, near -107 dB.
      ASSERT_NEAR(got[i], std::max(20 * std::log10(std::abs(h)), -180.0), 1e-6) << grid()[i] << " Hz";
    }
  }
  // Landmarks: a peak reads its gain at its centre, a low pass reads Q at its corner.
  EQBand peak;
  // Taking the frequency from the grid (480 Hz at index 240) puts the centre exactly on a point,
  // so the reading needs no interpolation. The type is left at its default, which has to be a peak
  // for this to hold.
  peak.freq = grid()[240];
  peak.gainDb = -7.5;
  peak.q = 3;
  EXPECT_NEAR(AutoEQ::curve(peak)[240], -7.5, 1e-9);
  EQBand low;
  low.type = EQType::lowPass;
  low.freq = grid()[240];
  low.q = 2;
  // The corner gain of this section equals Q, so Q 2 reads about +6.02 dB.
  EXPECT_NEAR(AutoEQ::curve(low)[240], 20 * std::log10(2.0), 1e-9);
}

TEST(AutoEQCurve, ListSumsEveryBandAndDisabledOnesAreFlat) {
  EQBand a, b;
  a.freq = 100, a.gainDb = 3, a.q = 1;
  b.freq = 2000, b.gainDb = -4, b.q = 2;
  const auto sum = AutoEQ::curve(std::vector<EQBand>{a, b});
  const auto ca = AutoEQ::curve(a), cb = AutoEQ::curve(b);
  // Sections in series multiply their magnitudes, so their dB curves add.
  for (std::size_t i = 0; i < sum.size(); ++i) EXPECT_NEAR(sum[i], ca[i] + cb[i], 1e-12);
  b.enabled = false;
  for (double v : AutoEQ::curve(b)) EXPECT_EQ(v, 0.0);
  for (double v : AutoEQ::curve(std::vector<EQBand>{})) EXPECT_EQ(v, 0.0);
}

TEST(AutoEQSmoothing, PowerAverageOverTheWidth) {
  std::vector<double> r = flatAt(0);
  r[200] = 10;
  const auto none = AutoEQ::smoothed(r, [](double) { return 0.02; });  // under half a point
  EXPECT_EQ(none, r);
  const auto oct = AutoEQ::smoothed(r, [](double) { return 1.0; });
  // One octave reaches 24 points to each side, 49 in all: 48 at 0 dB (power 1) and one at 10 dB
  // (power 10). The mean power 58/49 is about 0.73 dB, whereas averaging the dB values would give
  // 0.20.
  EXPECT_NEAR(oct[200], 10 * std::log10((48 + 10) / 49.0), 1e-12);
  // Index 176 is the last point below whose window still includes 200; the window of 175 ends at
  // 199.
  EXPECT_NEAR(oct[176], 10 * std::log10((48 + 10) / 49.0), 1e-12);
  EXPECT_NEAR(oct[175], 0.0, 1e-12);
  EXPECT_NEAR(oct[0], 0.0, 1e-12) << "the edge averages what it has";
  // The fit's smoothing leaves the bass alone.
  const auto fitted = AutoEQ::fitResponse(withBump(flatAt(0), 100, 6, 0.05));
  // Index 124 is about 90 Hz, on the flank of the bump, where it still adds about 0.05 dB. Exact
  // equality shows that no averaging took place there.
  EXPECT_EQ(fitted[grid().size() / 4], withBump(flatAt(0), 100, 6, 0.05)[grid().size() / 4]);
}

TEST(AutoEQUsableRange, FlatResponse) {
  const auto main = AutoEQ::usableRange(flatAt(70), false);
  EXPECT_DOUBLE_EQ(main.range.lower, 20.0);
  // The top grid point, about 19919 Hz, divided by a margin of 1.15 gives about 17321 Hz.
  EXPECT_NEAR(main.range.upper, grid().back() / 1.15, 1e-9);
  EXPECT_NEAR(main.range.upper, 17321, 1);
  EXPECT_EQ(main.levelBand, (HzRange{500, 2500}));
  const auto lfe = AutoEQ::usableRange(flatAt(70), true);
  EXPECT_DOUBLE_EQ(lfe.range.lower, 20.0);
  EXPECT_DOUBLE_EQ(lfe.range.upper, 200.0);
  EXPECT_EQ(lfe.levelBand, (HzRange{30, 80}));
}

TEST(AutoEQUsableRange, FollowsTheRollOffs) {
  const auto r = AutoEQ::usableRange(speakerAt(70), false);
  // About 10 dB down near 23 Hz and 12 dB down near 16 kHz, before smoothing and margins.
  EXPECT_GT(r.range.lower, 20.0);
  EXPECT_LT(r.range.lower, 40.0);
  EXPECT_LT(r.range.upper, 17000.0);
  EXPECT_GT(r.range.upper, 8000.0);
}

TEST(AutoEQFit, FlatMeasurementNeedsNoBands) {
  // Negative, zero and positive levels show that only the shape of the response matters, not its
  // absolute level.
  for (double level : {-30.0, 0.0, 82.5}) {
    const auto measured = flatAt(level);
    const auto fit = AutoEQ::fit(measured, options());
    EXPECT_TRUE(fit.bands.empty()) << level;
    for (double v : fit.eqCurve) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(fit.corrected, measured);
    for (double v : fit.target) EXPECT_NEAR(v, level, 1e-9) << "target aligned to the measured level";
  }
}

TEST(AutoEQFit, CutsASixDbPeak) {
  struct Case {
    double centreHz, sigmaOctaves;
  } cases[] = {{120, 0.15}, {250, 0.12}, {3500, 0.3}};  // (mostly) clear of the 500-2500 Hz level band
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centreHz << " Hz");
    const auto measured = withBump(flatAt(75), c.centreHz, 6, c.sigmaOctaves);
    const auto o = options();
    const auto fit = AutoEQ::fit(measured, o);
    expectWellFormed(fit, o);
    // Ten bands are allowed, but a single smooth peak must not be split among several.
    ASSERT_EQ(fit.bands.size(), 1u);
    const auto& cut = fit.bands.front();
    EXPECT_EQ(cut.type, EQType::peak);
    EXPECT_LT(cut.gainDb, -3.0);
    // A sixth of an octave either way: for 120 Hz, roughly 107 to 135 Hz.
    EXPECT_LT(std::abs(std::log2(cut.freq / c.centreHz)), 1.0 / 6.0);
    for (std::size_t i = 0; i < grid().size(); ++i) {
      const double f = grid()[i];
      if (f < 2 * fit.range.lower || f > fit.range.upper) continue;  // clear of the roll-offs
      ASSERT_NEAR(fit.corrected[i], fit.target[i], 1.0) << f << " Hz";
    }
  }
}

TEST(AutoEQFit, RespectsBandCountAndShelfConditions) {
  // Treble 3 dB too loud from 4 kHz: a shelf's job, when at least two bands are allowed.
  auto bright = flatAt(75);
  // The rise is half done at 3 kHz (1.5 dB), about 0.2 dB at 1.5 kHz and 2.8 dB at 6 kHz.
  for (std::size_t i = 0; i < bright.size(); ++i) bright[i] += 3.0 / (1 + std::pow(3000 / grid()[i], 4));
  const auto withShelf = AutoEQ::fit(bright, options(4));
  expectWellFormed(withShelf, options(4));
  EXPECT_TRUE(std::any_of(withShelf.bands.begin(), withShelf.bands.end(),
                          [](const EQBand& b) { return b.type == EQType::highShelf; }));
  for (int maxBands : {0, 1}) {
    const auto fit = AutoEQ::fit(bright, options(maxBands));
    expectWellFormed(fit, options(maxBands));
    for (const auto& b : fit.bands) EXPECT_NE(b.type, EQType::highShelf) << maxBands;
  }
  // This response has a clear peak to cut, so an empty list can only come from the limit of zero.
  EXPECT_TRUE(AutoEQ::fit(withBump(speakerAt(75), 400, 6, 0.2), options(0)).bands.empty());
}

TEST(AutoEQFit, NeverBoostsOutsideTheBoostBandOrByMoreThanThreeDb) {
  // A deep narrow dip at 1 kHz may be lifted by 3 dB at most; a dip at 22 Hz not at all.
  auto holes = withBump(speakerAt(75), 1000, -10, 0.15);
  holes = withBump(holes, 22, -8, 0.1);
  const auto o = options();
  const auto fit = AutoEQ::fit(holes, o);
  expectWellFormed(fit, o);
  const double boostLow = 1.5 * fit.range.lower;
  // The skirt of a boost placed at boostLow reaches below it, hence the start 20 % lower and the
  // allowance of 0.5 dB.
  for (std::size_t i = 0; i < grid().size(); ++i)
    if (grid()[i] < boostLow * 0.8) { EXPECT_LE(fit.eqCurve[i], 0.5) << grid()[i]; }
  bool lifted = false;
  for (const auto& b : fit.bands) {
    if (b.gainDb > 0) {
      lifted = true;
      EXPECT_GE(b.freq, boostLow);
    }
  }
  // Without this the loop above would also pass for a fit that boosts nothing.
  EXPECT_TRUE(lifted);
}

TEST(AutoEQFit, SubwooferRangeAndDeeperCuts) {
  // One band against a 20 dB resonance: it cuts as deep as it may, -15 dB for the subwoofer.
  const auto lfe = options(1, true);
  const auto fit = AutoEQ::fit(withBump(flatAt(80), 120, 20, 0.12), lfe);
  expectWellFormed(fit, lfe);
  EXPECT_LE(fit.range.upper, 200.0);
  ASSERT_EQ(fit.bands.size(), 1u);
  // The resonance stands 20 dB above the level band, more than either limit, so the gain must end
  // exactly at the limit: -15 dB here and -12 dB for the main speaker below.
  EXPECT_EQ(fit.bands.front().gainDb, -15.0);

  const auto main = options(1, false);
  const auto mainFit = AutoEQ::fit(withBump(flatAt(80), 150, 20, 0.12), main);
  expectWellFormed(mainFit, main);
  ASSERT_EQ(mainFit.bands.size(), 1u);
  EXPECT_EQ(mainFit.bands.front().gainDb, -12.0);

  // With room for more bands the subwoofer still gets no shelf and nothing above 200 Hz.
  auto bright = withBump(flatAt(80), 120, 20, 0.12);
  // A treble rise of 6 dB would invite a shelf on a main speaker; for the subwoofer it lies
  // outside the range being corrected.
  for (std::size_t i = 0; i < bright.size(); ++i) bright[i] += 6.0 / (1 + std::pow(3000 / grid()[i], 4));
  const auto many = AutoEQ::fit(bright, options(10, true));
  expectWellFormed(many, options(10, true));
  for (const auto& b : many.bands) {
    EXPECT_NE(b.type, EQType::highShelf);
    EXPECT_LE(b.freq, 200.0);
  }
}

TEST(AutoEQFit, QLimitDependsOnFrequency) {
  // The same narrow resonance: sharp bands in the bass, at most Q 2 from 1 kHz (checked by
  // expectWellFormed for every band).
  const auto o = options();
  // A sigma of 0.03 octaves is only about 1.4 grid points, so the resonance is narrower than the Q
  // limit at 3 kHz lets a band follow.
  const auto high = AutoEQ::fit(withBump(speakerAt(75), 3000, 8, 0.03), o);
  expectWellFormed(high, o);
  ASSERT_FALSE(high.bands.empty());
  const auto low = AutoEQ::fit(withBump(speakerAt(75), 100, 8, 0.03), o);
  expectWellFormed(low, o);
  // More than 4 is allowed only below 300 Hz, so such a band shows that the bass limit was used.
  EXPECT_TRUE(std::any_of(low.bands.begin(), low.bands.end(), [](const EQBand& b) { return b.q > 4.0; }));
}

TEST(AutoEQFit, MaxFrequencyBelowTheLowEndStillLeavesARange) {
  auto o = options();
  // This limit lies below the 20 Hz low end. The range must still come out with its upper end
  // above its lower one.
  o.maxFrequency = 10;
  const auto fit = AutoEQ::fit(flatAt(70), o);
  EXPECT_DOUBLE_EQ(fit.range.lower, 20.0);
  EXPECT_DOUBLE_EQ(fit.range.upper, 30.0);
}

TEST(AutoEQFit, UnreadableMeasurementGetsNoCorrection) {
  auto nan = flatAt(70);
  nan[100] = std::nan("");
  auto inf = flatAt(70);
  inf[5] = -INFINITY;
  // Empty, one point short and one point long of the 499-point grid, then the right length with
  // one NaN or one infinite value.
  const std::vector<std::vector<double>> bad{{}, std::vector<double>(498, 70.0), std::vector<double>(500, 70.0), nan, inf};
  for (const auto& measured : bad) {
    const auto fit = AutoEQ::fit(measured, options());
    EXPECT_TRUE(fit.bands.empty());
    // Even a rejected measurement returns curves of full grid length, so a caller can index them
    // without a special case.
    EXPECT_EQ(fit.eqCurve.size(), grid().size());
    EXPECT_EQ(fit.corrected.size(), grid().size());
    EXPECT_EQ(fit.target.size(), grid().size());
  }
}
