/*
 * Designs biquad sections from equaliser bands and checks them either against another design,
 * coefficient by coefficient, or by their level at a chosen frequency. The level comes from a
 * local evaluation of the transfer function, so it doesn't depend on the measuring code under
 * test. ParametricEQ::coefficients turns a list of bands into the sections that
 * Biquad::averageGainDb takes, and the grid test runs the two in that order. The tests share only
 * the constant sample rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "audio/eq/ParametricEQ.h"
#include "support/Band.h"

using namespace ambio;
using test::band;

namespace {

// The upper frequency limit of 23520 Hz expected below is 0.49 times this rate, so a different
// rate would invalidate those expected values.
constexpr double fs = 48000;

// Evaluates the section on the unit circle, with z1 standing for one sample of delay. The leading
// denominator coefficient is taken as 1, so the section must already be normalised. A magnitude of
// 2 gives about 6.02 dB, and a magnitude of zero gives minus infinity.
double responseDb(const Biquad& s, double freqHz) {
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * freqHz / fs);
  const auto h = (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
  return 20 * std::log10(std::abs(h));
}

// EXPECT_DOUBLE_EQ tolerates a few units in the last place. Comparing field by field makes a
// failure name the coefficient as well as the case.
void expectSame(const Biquad& a, const Biquad& b, const char* what) {
  EXPECT_DOUBLE_EQ(a.b0, b.b0) << what;
  EXPECT_DOUBLE_EQ(a.b1, b.b1) << what;
  EXPECT_DOUBLE_EQ(a.b2, b.b2) << what;
  EXPECT_DOUBLE_EQ(a.a1, b.a1) << what;
  EXPECT_DOUBLE_EQ(a.a2, b.a2) << what;
}

}  // namespace

TEST(Biquad, DisabledBandIsExactlyTheIdentity) {
  // With the last argument true, 12 dB at Q 2 would give a section that is far from flat.
  const Biquad s = Biquad::design(band(EQType::peak, 1000, 12, 2, false), fs);
  EXPECT_EQ(s, (Biquad{1, 0, 0, 0, 0}));
}

TEST(Biquad, FrequencyAndQAreClamped) {
  struct Case {
    const char* name;
    EQBand given;
    EQBand designedAs;
  };
  // Each row pairs a band outside the range with the one it must design as: frequency is held
  // between 10 and 23520 Hz, and Q is at least 0.05. The rows use different types because the
  // limits have to hold for filters with and without gain.
  const Case cases[] = {
      {"0 Hz", band(EQType::peak, 0, 6), band(EQType::peak, 10, 6)},
      {"5 Hz", band(EQType::lowShelf, 5, 6), band(EQType::lowShelf, 10, 6)},
      {"negative Hz", band(EQType::highPass, -100), band(EQType::highPass, 10)},
      {"30 kHz", band(EQType::peak, 30000, 6), band(EQType::peak, 23520, 6)},
      {"30 kHz low-pass", band(EQType::lowPass, 30000), band(EQType::lowPass, 23520)},
      {"Q 0", band(EQType::peak, 1000, 6, 0), band(EQType::peak, 1000, 6, 0.05)},
      {"Q 0.01 high shelf", band(EQType::highShelf, 1000, 6, 0.01), band(EQType::highShelf, 1000, 6, 0.05)},
      {"Q negative low-pass", band(EQType::lowPass, 1000, 0, -3), band(EQType::lowPass, 1000, 0, 0.05)},
  };
  for (const auto& c : cases)
    expectSame(Biquad::design(c.given, fs), Biquad::design(c.designedAs, fs), c.name);
  // Within the range nothing is moved.
  EXPECT_NE(Biquad::design(band(EQType::peak, 11, 6), fs), Biquad::design(band(EQType::peak, 10, 6), fs));
}

// With no gain the numerator and denominator of a peak are the same polynomial, so b1 equals a1
// and b2 equals a2. A Q of 0 belongs here too because it is raised to 0.05 before the design
// divides by it.
TEST(Biquad, PeakOfZeroDbIsFlatForAnyQ) {
  for (const double q : {0.0, 0.3, 0.707, 10.0}) {
    const Biquad s = Biquad::design(band(EQType::peak, 250, 0, q), fs);
    EXPECT_DOUBLE_EQ(s.b0, 1) << q;
    EXPECT_DOUBLE_EQ(s.b1, s.a1) << q;
    EXPECT_DOUBLE_EQ(s.b2, s.a2) << q;
  }
}

TEST(Biquad, ResponsesFollowTheCookbookShapes) {
  struct Case {
    const char* name;
    EQBand band;
    double atHz;
    double expectedDb;
    double toleranceDb;
  };
  // The tolerance follows how exact the expectation is: a peak reaches its gain exactly at the
  // centre, while shelves and pass bands only approach their limit. At its corner a second-order
  // pass filter has a gain equal to Q, so -3.01 dB needs the default Q of band to be about 0.707.
  // The high-pass at 10 Hz is one decade below its corner, where a slope of 40 dB per decade gives
  // -40.
  const Case cases[] = {
      {"peak centre", band(EQType::peak, 1000, 6, 1), 1000, 6, 1e-9},
      {"peak cut centre", band(EQType::peak, 1000, -9, 4), 1000, -9, 1e-9},
      {"peak far away", band(EQType::peak, 1000, 6, 4), 20, 0, 0.01},
      {"low shelf bottom", band(EQType::lowShelf, 200, 6), 10, 6, 0.05},
      {"low shelf top", band(EQType::lowShelf, 200, 6), 20000, 0, 0.05},
      {"high shelf top", band(EQType::highShelf, 2000, 6), 23000, 6, 0.05},
      {"high shelf bottom", band(EQType::highShelf, 2000, 6), 20, 0, 0.05},
      {"high-pass corner", band(EQType::highPass, 100), 100, -3.01, 0.01},
      {"high-pass stop band", band(EQType::highPass, 100), 10, -40, 0.5},
      {"low-pass corner", band(EQType::lowPass, 5000), 5000, -3.01, 0.01},
      {"low-pass pass band", band(EQType::lowPass, 5000), 50, 0, 0.01},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(responseDb(Biquad::design(c.band, fs), c.atHz), c.expectedDb, c.toleranceDb) << c.name;
}

TEST(Biquad, PassFiltersIgnoreGain) {
  for (const EQType t : {EQType::highPass, EQType::lowPass})
    EXPECT_EQ(Biquad::design(band(t, 300, 12, 2), fs), Biquad::design(band(t, 300, -7, 2), fs));
}

TEST(Biquad, UnusableBandsDesignTheIdentityNeverNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The last band is finite and still unusable: 1e6 dB overflows a double once converted to an
  // amplitude. Checking the inputs alone for NaN and infinity would therefore not be enough.
  const EQBand cases[] = {
      band(EQType::peak, nan, 6), band(EQType::peak, 1000, nan), band(EQType::peak, 1000, 6, nan),
      band(EQType::lowShelf, 100, inf), band(EQType::highShelf, 100, 1e6),
  };
  for (const auto& b : cases) EXPECT_EQ(Biquad::design(b, fs), Biquad::identity());
  // The band is usable here, but a sample rate of 0 leaves no finite angular frequency to design
  // at.
  EXPECT_EQ(Biquad::design(band(EQType::peak, 1000, 6), 0), Biquad::identity());
}

TEST(ParametricEQ, UsesEnabledBandsAmongTheFirstTen) {
  const auto peak = [](double f, bool enabled) { return band(EQType::peak, f, 3, 1, enabled); };
  std::vector<EQBand> twelve;
  // The frequencies run from 100 to 1200 Hz, so each section is different and a wrong order or a
  // wrong choice of ten shows up. The bands at 1100 and 1200 Hz must be dropped.
  for (int i = 0; i < 12; ++i) twelve.push_back(peak(100.0 * (i + 1), true));
  const auto sections = ParametricEQ::coefficients(twelve, fs);
  ASSERT_EQ(sections.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(sections[i], Biquad::design(twelve[i], fs));

  // The limit counts positions in the list, not enabled bands. Ten disabled bands use up all the
  // places, so the enabled ones in positions 11 and 12 are not reached.
  std::vector<EQBand> lateEnabled(10, peak(500, false));
  lateEnabled.push_back(peak(600, true));
  lateEnabled.push_back(peak(700, true));
  EXPECT_TRUE(ParametricEQ::coefficients(lateEnabled, fs).empty());

  // A disabled band is left out instead of becoming an identity section, so the third band ends up
  // at index 1.
  const std::vector<EQBand> mixed{peak(100, true), peak(200, false), peak(300, true)};
  const auto kept = ParametricEQ::coefficients(mixed, fs);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], Biquad::design(mixed[0], fs));
  EXPECT_EQ(kept[1], Biquad::design(mixed[2], fs));
  EXPECT_TRUE(ParametricEQ::coefficients({}, fs).empty());
}

TEST(Biquad, AverageGain) {
  EXPECT_EQ(Biquad::averageGainDb({}, fs), 0);
  const Biquad identity = Biquad::identity();
  EXPECT_NEAR(Biquad::averageGainDb({&identity, 1}, fs), 0, 1e-12);
  // Cascaded sections multiply: 2 × 0.5 × 2 is 2 at each frequency, which is about 6.02 dB.
  const std::vector<Biquad> doubled{{2, 0, 0, 0, 0}, {0.5, 0, 0, 0, 0}, {2, 0, 0, 0, 0}};
  EXPECT_NEAR(Biquad::averageGainDb(doubled, fs), 20 * std::log10(2.0), 1e-9);
  // A broad boost raises the mean; a cut lowers it.
  const Biquad boost = Biquad::design(band(EQType::peak, 1000, 6, 0.3), fs);
  const Biquad cut = Biquad::design(band(EQType::peak, 1000, -6, 0.3), fs);
  EXPECT_GT(Biquad::averageGainDb({&boost, 1}, fs), 1);
  EXPECT_LT(Biquad::averageGainDb({&cut, 1}, fs), -1);
}

// The level-matched bypass compares the equaliser's mean power over 240 points spaced
// logarithmically from 20 Hz to 20 kHz, both ends included. Narrow bands at the ends of that span
// and between its points show where the points lie: a grid moved by one step misreads them by
// about a dB.
TEST(Biquad, AverageGainIsTheMeanPowerOverTheAudioBandsGrid) {
  const std::vector<std::vector<EQBand>> cases{
      {band(EQType::peak, 20, 12, 8)},
      {band(EQType::peak, 20000, 12, 8)},
      {band(EQType::peak, 20, 12, 8), band(EQType::peak, 20000, -12, 8)},
      {band(EQType::highShelf, 15000, 12, 0.7)},
      {band(EQType::lowShelf, 40, -12, 0.7), band(EQType::peak, 1000, 9, 12)},
  };
  for (const auto& bands : cases) {
    const auto sections = ParametricEQ::coefficients(bands, fs);
    // Levels in dB add up along the cascade, then become power before they are averaged. Averaging
    // the dB values instead would give a different result whenever the response isn't flat.
    double sum = 0;
    for (int i = 0; i < 240; ++i) {
      // 240 points have 239 steps between them: i = 0 gives 20 Hz and i = 239 gives 20 × 1000,
      // which is 20 kHz.
      const double f = 20 * std::pow(1000.0, i / 239.0);
      double db = 0;
      for (const auto& b : sections) db += responseDb(b, f);
      sum += std::pow(10.0, db / 10);
    }
    EXPECT_NEAR(Biquad::averageGainDb(sections, fs), 10 * std::log10(sum / 240), 1e-9) << bands.front().freq;
  }
}

TEST(Biquad, AverageGainOfUnusableCascadeIsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  // Zero power has a logarithm of minus infinity, and the other two cascades make the mean
  // infinite or NaN. A result of 0 dB keeps such values out of the level matching.
  const std::vector<Biquad> silent{{0, 0, 0, 0, 0}};
  const std::vector<Biquad> infinite{{inf, 0, 0, 0, 0}};
  const std::vector<Biquad> notANumber{{std::nan(""), 0, 0, 0, 0}};
  EXPECT_EQ(Biquad::averageGainDb(silent, fs), 0);
  EXPECT_EQ(Biquad::averageGainDb(infinite, fs), 0);
  EXPECT_EQ(Biquad::averageGainDb(notANumber, fs), 0);
}
