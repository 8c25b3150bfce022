// The results of a run from its captures: usable captures, delays and distances, the
// subwoofer's rules, polarity by clear majority, warnings in order, trims from the corrected
// levels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "calibration/settings/CalibrationText.h"
#include "calibration/signal/CalibrationResults.h"

namespace ambio {
namespace {

using Capture = SweepCapture;
using Captures = std::map<Speaker, std::vector<Capture>>;
using CalibrationResults::ArrivalBase;
using Calibration::SpeakerResult;

const QString kUnheard = QString::fromUtf8("No se oyó en el micrófono: revisa el altavoz, el cable o su amplificador.");
const QString kPolarity =
    QString::fromUtf8("Polaridad invertida respecto al resto: revisa el cable (+/−) de este altavoz.");

// The response is flat at levelDb over the whole measuring grid. The defaults describe a clean
// capture that brings neither a noise nor a saturation warning. For inverted, false means judged
// and normal, while nullopt means not judged. The timing flag is not set here; tests that need it
// set it themselves.
Capture capture(double arrivalMs, double levelDb = -30, std::optional<bool> inverted = false, double snrDb = 50) {
  Capture c;
  c.response.assign(MeasureDSP::grid().size(), levelDb);
  c.arrivalMs = arrivalMs;
  c.absoluteMs = arrivalMs;
  c.inverted = inverted;
  c.snrDb = snrDb;
  c.micPeakDb = -20;
  return c;
}

// Without an order the speakers follow the map's keys, that is the order of the Speaker values. A
// speaker with an empty list of captures is still included.
std::vector<SpeakerResult> compute(const Captures& captures, std::vector<Speaker> order = {},
                                                   ArrivalBase base = ArrivalBase::firstUsable) {
  if (order.empty())
    for (const auto& [speaker, list] : captures) order.push_back(speaker);
  CalibrationSettings settings;
  return CalibrationResults::compute(captures, order, settings, base);
}

// The reference points into results, so the caller must keep that vector alive and not pass a
// temporary. A speaker without a result throws, which fails the test.
const SpeakerResult& of(const std::vector<SpeakerResult>& results, Speaker s) {
  for (const auto& r : results)
    if (r.speaker == s) return r;
  throw std::runtime_error("missing");
}

// Makes both sides of a comparison optional, so an absent delay fails the check instead of being
// dereferenced.
std::optional<double> ms(double delay) { return delay; }

// Compares only the start of a warning, so a test can leave out the part that varies, such as a
// number.
bool has(const SpeakerResult& r, const QString& prefix) {
  return std::ranges::any_of(r.warnings, [&](const QString& w) { return w.startsWith(prefix); });
}

// R, at 12.5 ms, is the latest main speaker and sets the target: L waits 2.5 ms and C 2.7. The
// subwoofer's 20 ms does not move that target; being 7.5 ms late it can only get a delay of 0 and
// a warning that states 7.
TEST(Results, DelaysLineUpWithTheLatestMainSpeakerAndTheSubwooferHasItsOwnRule) {
  const auto results = compute({{Speaker::L, {capture(10.0)}},
                                {Speaker::R, {capture(12.5)}},
                                {Speaker::C, {capture(9.8)}},
                                {Speaker::LFE, {capture(20.0)}}},
                               {Speaker::L, Speaker::R, Speaker::C, Speaker::LFE});
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].speaker, Speaker::L) << "results follow the order";
  EXPECT_EQ(of(results, Speaker::L).delayMs, ms(2.5));
  EXPECT_EQ(of(results, Speaker::R).delayMs, ms(0));
  // In floating point 12.5 - 9.8 is not exactly 2.7, so this exact comparison also requires the
  // delay to be rounded.
  EXPECT_EQ(of(results, Speaker::C).delayMs, ms(2.7));
  const auto& sub = of(results, Speaker::LFE);
  EXPECT_EQ(sub.delayMs, ms(0));
  EXPECT_FALSE(sub.distanceM);
  EXPECT_TRUE(std::ranges::count(
      sub.warnings, QString::fromUtf8("El subwoofer parece llegar unos 7 ms más tarde que el resto (latencia de su "
                                      "filtro o procesador; la estimación en graves es aproximada). Usa «Alinear "
                                      "subwoofer» para comprobar si suma bien con los frontales.")));
  // Sound travels 0.343 m in a millisecond, so 12.5 ms gives 4.2875 m.
  EXPECT_NEAR(*of(results, Speaker::R).distanceM, 12.5 * 0.343, 1e-9);
}

TEST(Results, ALateSubwooferIsWarnedOnlyWithAtLeastOneWholeMillisecond) {
  const QString late = QString::fromUtf8("El subwoofer parece llegar unos ");
  struct Case {
    double subMs;
    std::optional<QString> number;  // the whole number the warning states; none: no warning
  };
  // The latest main speaker arrives at 10 ms.
  for (const auto& c : {Case{10.0, std::nullopt}, Case{10.4, std::nullopt}, Case{10.99, std::nullopt},
                        Case{11.0, QStringLiteral("1")}, Case{11.7, QStringLiteral("1")}, Case{17.2, QStringLiteral("7")}}) {
    // The lag is cut down to whole milliseconds, not rounded: 10.99 is 0.99 late and gives no
    // warning, 11.7 states 1 and 17.2 states 7.
    const auto results = compute({{Speaker::L, {capture(10.0)}}, {Speaker::LFE, {capture(c.subMs)}}});
    const auto& sub = of(results, Speaker::LFE);
    SCOPED_TRACE(c.subMs);
    EXPECT_EQ(sub.delayMs, ms(0));
    EXPECT_FALSE(sub.distanceM);
    EXPECT_EQ(has(sub, late), c.number.has_value());
    if (c.number) {
      EXPECT_TRUE(has(sub, late + *c.number + QStringLiteral(" ms más tarde")));
    }
    EXPECT_FALSE(has(sub, late + QStringLiteral("0 ms")));
  }
}

// R is 60 ms ahead of L: the delay stops at 50, while the warning states the full 60. The
// subwoofer, 65 ms ahead, meets the same limit.
TEST(Results, AnEarlySpeakerIsDelayedAtMostFiftyMsAndWarned) {
  const auto results = compute({{Speaker::L, {capture(70.0)}}, {Speaker::R, {capture(10.0)}}, {Speaker::LFE, {capture(5.0)}}});
  const auto& r = of(results, Speaker::R);
  EXPECT_EQ(r.delayMs, ms(50));
  EXPECT_TRUE(has(r, QString::fromUtf8("Llega 60 ms antes que el más tardío: si no está mucho más cerca, otro "
                                       "altavoz tiene latencia interna (DSP). Se compensa igualmente.")));
  EXPECT_EQ(of(results, Speaker::LFE).delayMs, ms(50)) << "an early subwoofer is delayed too, without a warning";
  EXPECT_FALSE(has(of(results, Speaker::LFE), QString::fromUtf8("Llega")));
}

// The warning goes to whoever differs from the majority, not to whoever reads as inverted: with
// two of three inverted, the normal one is warned. One against two or four is clear enough; one
// against one, two against two and two against three are not.
TEST(Results, PolarityIsWarnedOnlyWithAClearMajority) {
  struct Case {
    const char* name;
    std::vector<bool> inverted;  // main speakers L, R, C, Ls, Rs in order
    std::vector<bool> warned;
  };
  const Case cases[] = {
      {"three, one inverted", {false, true, false}, {false, true, false}},
      {"two, one inverted", {false, true}, {false, false}},
      {"four, two inverted", {true, false, true, false}, {false, false, false, false}},
      {"five, two inverted", {true, true, false, false, false}, {false, false, false, false, false}},
      {"five, one inverted", {false, false, false, false, true}, {false, false, false, false, true}},
      {"three, two inverted", {true, true, false}, {false, false, true}},
  };
  const Speaker mains[] = {Speaker::L, Speaker::R, Speaker::C, Speaker::Ls, Speaker::Rs};
  for (const auto& c : cases) {
    // The subwoofer is inverted in every case and must not be counted: with L normal and R
    // inverted, its vote would make L the odd one of three.
    Captures captures{{Speaker::LFE, {capture(1, -30, true)}}};
    // Entry i belongs to mains[i], so a case can list five speakers at most.
    for (std::size_t i = 0; i < c.inverted.size(); ++i) captures[mains[i]] = {capture(1, -30, c.inverted[i])};
    const auto results = compute(captures);
    for (std::size_t i = 0; i < c.inverted.size(); ++i)
      EXPECT_EQ(has(of(results, mains[i]), kPolarity), c.warned[i]) << c.name << ", speaker " << i;
    EXPECT_FALSE(has(of(results, Speaker::LFE), kPolarity)) << c.name;
  }
  // Speakers whose polarity was not judged do not count.
  const auto results = compute({{Speaker::L, {capture(1, -30, false)}},
                                {Speaker::R, {capture(1, -30, true)}},
                                {Speaker::C, {capture(1, -30, std::nullopt)}}});
  // That leaves one against one. Counting C as normal would make it two against one and warn R.
  EXPECT_FALSE(has(of(results, Speaker::R), kPolarity));
}

TEST(Results, OnlyUsableCapturesCountAndEachWarningHasItsThreshold) {
  // A ratio of 29.9 is low enough for the noise warning but still usable, whereas the 14.9 further
  // down is not.
  auto noisy = capture(10.0 / 0.343 * 1.0, -30, false, 29.9);
  noisy.micPeakDb = -0.5;
  auto near = capture(0.5);
  auto far = capture(10.0);
  // Its level and arrival differ from those of the usable captures, so any use of it would show in
  // the average or in the arrival.
  auto unusable = capture(3.0, 0, false, 14.9);
  const auto results = compute({{Speaker::L, {noisy}}, {Speaker::R, {unusable, near}}, {Speaker::C, {far}},
                                {Speaker::Ls, {unusable}}, {Speaker::Rs, {}}});

  const auto& l = of(results, Speaker::L);
  // The noise warning comes before the saturation one, and its ratio is cut from 29.9 to 29.
  ASSERT_EQ(l.warnings.size(), 2u);
  EXPECT_EQ(l.warnings[0], QString::fromUtf8("Medición con ruido (SNR 29 dB)."));
  EXPECT_EQ(l.warnings[1], QString::fromUtf8("El micrófono saturó: el resultado puede no ser fiable."));

  const auto& r = of(results, Speaker::R);
  EXPECT_TRUE(r.ok);
  // 0.5 ms at 0.343 m per millisecond is 0.1715 m.
  EXPECT_FALSE(r.distanceM) << "0.17 m is too close to be a distance";
  EXPECT_EQ(r.arrivalMs, std::optional<double>(0.5)) << "from the first usable capture";
  EXPECT_DOUBLE_EQ(r.measured[100], -30) << "the unusable capture takes no part in the average";
  EXPECT_NEAR(*of(results, Speaker::C).distanceM, 3.43, 1e-9);

  // A speaker with only unusable captures still gets a result: it keeps the ratio that was
  // measured, has the full default range and carries the one warning that it was not heard.
  const auto& ls = of(results, Speaker::Ls);
  EXPECT_FALSE(ls.ok);
  EXPECT_DOUBLE_EQ(ls.snrDb, 14.9);
  EXPECT_EQ(ls.warnings, std::vector<QString>{kUnheard});
  EXPECT_FALSE(ls.delayMs) << "no delay is written for it";
  EXPECT_TRUE(ls.bands.empty());
  EXPECT_EQ(ls.range, (HzRange{20, 20000}));

  // With no capture at all there is no ratio to report, so it is 0.
  const auto& rs = of(results, Speaker::Rs);
  EXPECT_FALSE(rs.ok);
  EXPECT_DOUBLE_EQ(rs.snrDb, 0);
}

// Comparisons with NaN are false, so a check that only rejected ratios below the limit would let
// NaN through. An infinite ratio is usable and brings no noise warning; minus infinity is not
// usable.
TEST(Results, SignalToNoiseRatiosThatAreNoNumbersAreNeverWritten) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto results = compute({{Speaker::L, {capture(1, -30, false, nan)}},
                                {Speaker::R, {capture(1, -30, false, inf)}},
                                {Speaker::C, {capture(1, -30, false, -inf)}}});
  EXPECT_FALSE(of(results, Speaker::L).ok);
  EXPECT_TRUE(of(results, Speaker::R).ok);
  EXPECT_FALSE(has(of(results, Speaker::R), QString::fromUtf8("Medición con ruido")));
  EXPECT_FALSE(of(results, Speaker::C).ok);
}

// The quieter main speaker sets the level: R comes down 6 dB from -24 to meet L at -30, and L is
// not raised.
TEST(Results, TrimsComeFromTheCorrectedLevels) {
  const auto results = compute({{Speaker::L, {capture(1, -30)}}, {Speaker::R, {capture(1, -24)}},
                                {Speaker::LFE, {capture(1, -40)}}});
  EXPECT_DOUBLE_EQ(of(results, Speaker::L).trimDb, 0);
  EXPECT_DOUBLE_EQ(of(results, Speaker::R).trimDb, -6);
  EXPECT_DOUBLE_EQ(of(results, Speaker::L).levelDb, -30);
  // The subwoofer is matched 10 dB above the others: +20 dB wanted, +12 at most.
  EXPECT_DOUBLE_EQ(of(results, Speaker::LFE).trimDb, 12);
}

// With the microphone on its own device only point 1 was timed against the reference. A speaker
// heard only from point 2 on has no arrival and no distance: it keeps its own delay, says so, and
// is no speaker the others line up with, however late its later captures read.
TEST(Results, ArrivalsOnlyFromTheTimedCapturesWhenAsked) {
  const auto timed = [](double arrivalMs, double snrDb = 50) {
    Capture c = capture(arrivalMs, -30, false, snrDb);
    c.timedByReference = true;
    return c;
  };
  // R's timed capture is unusable with a ratio of 10, and its later one was not timed, so R has no
  // arrival. L at 5 ms is then the latest and C, at 3, waits 2. Had R's 40 counted, L would have
  // to wait 35.
  const Captures captures{{Speaker::L, {timed(5.0)}},
                          {Speaker::R, {timed(2.0, 10), capture(40.0)}},
                          {Speaker::C, {timed(3.0), capture(90.0)}}};
  const auto results = compute(captures, {}, ArrivalBase::timingReference);
  const auto& r = of(results, Speaker::R);
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.arrivalMs);
  EXPECT_FALSE(r.delayMs);
  EXPECT_FALSE(r.distanceM) << "no distance without the arrival it goes with";
  EXPECT_EQ(r.warnings, std::vector<QString>{arrivalNotMeasured()});
  EXPECT_EQ(of(results, Speaker::C).delayMs, ms(2.0));
  EXPECT_EQ(of(results, Speaker::L).delayMs, ms(0));
  EXPECT_FALSE(has(of(results, Speaker::L), arrivalNotMeasured()));

  // The same captures with the default base, which takes the first usable capture of each speaker
  // whether timed or not: 5 ms for L, 40 for R and 3 for C.
  const auto any = compute(captures);
  EXPECT_EQ(of(any, Speaker::R).arrivalMs, std::optional<double>(40.0));
  EXPECT_EQ(of(any, Speaker::R).delayMs, ms(0)) << "on one time base: the first usable capture is the latest";
}

// A capture that failed (not heard well enough) is left out of every figure: the results are
// those of the same captures without it, for its own speaker and for every other one.
TEST(Results, AFailedCaptureCountsAsAbsent) {
  const auto timed = [](double arrivalMs, double levelDb, double snrDb = 50) {
    Capture c = capture(arrivalMs, levelDb, false, snrDb);
    c.timedByReference = true;
    return c;
  };
  struct Case {
    const char* name;
    ArrivalBase base;
    Capture failed;  // Ls's at point 1, unusable
  };
  // Ls is the quietest and, when timed, the latest: a figure taken from it would move the others.
  const Case cases[] = {
      {"microphone on the interface", ArrivalBase::firstUsable, capture(30.0, -80, false, 9)},
      {"microphone on its own device", ArrivalBase::timingReference, timed(30.0, -80, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool timedBase = c.base == ArrivalBase::timingReference;
    // With the timing reference, untimed captures are moved 100 ms later, so that an arrival
    // wrongly taken from one would upset the delays: R's second would read 112.5 ms instead of
    // 12.5.
    const auto at = [&](double arrivalMs, double levelDb) {
      return timedBase ? capture(arrivalMs + 100, levelDb) : capture(arrivalMs, levelDb);
    };
    Captures absent{{Speaker::L, {timed(10.0, -30), at(11.0, -31)}},
                    {Speaker::R, {timed(12.0, -29), at(12.5, -30)}},
                    {Speaker::Ls, {at(9.0, -36), at(9.5, -37)}},
                    {Speaker::LFE, {timed(14.0, -20), at(14.0, -21)}}};
    Captures lost = absent;
    // Inserted at the front because it stands for point 1; picking the first capture without
    // asking whether it is usable would then take it.
    lost[Speaker::Ls].insert(lost[Speaker::Ls].begin(), c.failed);
    const std::vector<Speaker> order{Speaker::L, Speaker::R, Speaker::Ls, Speaker::LFE};
    CalibrationSettings settings;
    const auto withFailure = CalibrationResults::compute(lost, order, settings, c.base);
    // Compares the complete results of all four speakers, so a trace of the failed capture in any
    // compared field shows.
    EXPECT_EQ(withFailure, CalibrationResults::compute(absent, order, settings, c.base));
    const auto& ls = of(withFailure, Speaker::Ls);
    EXPECT_TRUE(ls.ok) << "heard at the other points";
    EXPECT_DOUBLE_EQ(ls.snrDb, 50) << "the first usable capture's";
    // On the timing reference Ls has no usable timed capture left, hence the warning and no delay.
    // On the other base its arrival of 9 ms gives it one.
    EXPECT_EQ(has(ls, arrivalNotMeasured()), timedBase);
    EXPECT_EQ(ls.delayMs.has_value(), !timedBase);
    // Taking the failed arrival of 30 ms as the latest would make R, at 12, wait 18.
    EXPECT_EQ(of(withFailure, Speaker::R).delayMs, ms(0)) << "R stays the latest";
  }
}

TEST(Results, AtMostTenBands) {
  // A response with many narrow bumps asks for more bands than allowed.
  Capture c = capture(1);
  const auto& grid = MeasureDSP::grid();
  // Only the positive half of the sine is added, which gives one and a half bumps per octave, each
  // up to 6 dB high.
  for (std::size_t k = 0; k < grid.size(); ++k)
    c.response[k] += 6 * std::max(0.0, std::sin(std::log2(grid[k]) * 2 * M_PI * 1.5));
  CalibrationSettings settings;
  // Set above ten on purpose, so that the limit checked below cannot come from this setting.
  settings.maxBands = 12;
  const auto results = CalibrationResults::compute({{Speaker::L, {c}}}, {Speaker::L}, settings);
  EXPECT_LE(results[0].bands.size(), 10u);
  // Without this an empty list of bands would pass too.
  EXPECT_GE(results[0].bands.size(), 1u);
}

}  // namespace
}  // namespace ambio
