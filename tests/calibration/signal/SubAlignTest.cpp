#include "calibration/signal/SubAlign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "calibration/signal/MeasureDSP.h"

using namespace ambio;

namespace {

const MeasureDSP::Sweep& sweep() {
  static const MeasureDSP::Sweep s(10, 22000, 3.0, 1.0f);
  return s;
}

constexpr std::ptrdiff_t kGap = 144000 + 57600;

// A recording of one slot per source: each the sweep, delayed and scaled as given, with a little
// noise everywhere so that the arrivals have a finite signal-to-noise ratio.
struct Slot {
  double delayMs;
  float gain;  // 0 for a silent slot
};

std::vector<float> record(const std::vector<Slot>& plan, float noise = 1e-4f) {
  std::vector<float> r(std::size_t(kGap) * plan.size() + 48000, 0.0f);
  std::mt19937 rng(5);
  std::normal_distribution<float> n(0.0f, noise);
  for (auto& v : r) v = n(rng);
  for (std::size_t s = 0; s < plan.size(); ++s) {
    const auto start = std::size_t(kGap) * s + std::size_t(std::lround(plan[s].delayMs * 48));
    for (std::size_t i = 0; i < sweep().samples.size(); ++i) r[start + i] += plan[s].gain * sweep().samples[i];
  }
  return r;
}

std::vector<SubAlign::Source> subAndMains(std::size_t mains) {
  std::vector<SubAlign::Source> sources(1 + mains);
  sources[0].isSub = true;
  return sources;
}

}  // namespace

TEST(SubAlign, RecoversTheDelayThatAlignsTheSubwoofer) {
  // The main speakers arrive later than the subwoofer: the subwoofer should wait for them. Of
  // the delays within 0.01 of the best efficiency the smallest wins, so a broad overlap band
  // (flat responses, most weight in the low bass) settles a little early; an overlap high in the
  // analysis band (every source high-passed at 250 Hz) pins the delay to ±0.1 ms.
  struct Case {
    double subMs, mainsMs;
    float subGain;
    bool highOverlap;
  } cases[] = {{5.0, 8.0, 1.0f, false},  {3.0, 15.4, 0.7f, false}, {10.0, 10.0, 1.0f, false},
               {2.0, 9.3, -1.0f, false}, {5.0, 8.0, 1.0f, true},   {3.0, 15.4, -0.7f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sub " << c.subMs << " ms, mains " << c.mainsMs << " ms, gain " << c.subGain
                                    << (c.highOverlap ? ", high overlap" : ""));
    auto sources = subAndMains(2);
    if (c.highOverlap) {
      EQBand highPass;
      highPass.type = EQType::highPass;
      highPass.freq = 250;
      for (auto& s : sources) s.eq = {highPass, highPass};
    }
    const auto r = SubAlign::analyze(record({{c.subMs, c.subGain}, {c.mainsMs, 0.5f}, {c.mainsMs, 0.5f}}), kGap, sources, 0);
    const double offset = c.mainsMs - c.subMs;
    EXPECT_LE(r.delayMs, offset + 0.1 + 1e-9);
    EXPECT_GE(r.delayMs, offset - (c.highOverlap ? 0.1 : 0.3) - 1e-9);
    EXPECT_EQ(r.inverted, c.subGain < 0);
    EXPECT_GT(r.after, 0.98);
    EXPECT_GE(r.after, r.before - 0.01) << "the present setting (0 ms) is one of the candidates";
    EXPECT_NEAR(r.delayMs * 10, std::round(r.delayMs * 10), 1e-9);
    EXPECT_FALSE(r.alt) << "no shift of the main speakers allowed";
  }
}

TEST(SubAlign, ReportsFrequenciesCurvesAndPresentSettings) {
  auto sources = subAndMains(1);
  sources[0].delayMs = 3.0;
  sources[0].invert = true;
  const auto r = SubAlign::analyze(record({{4.0, 1.0f}, {7.0, 1.0f}}), kGap, sources, 0);
  ASSERT_EQ(r.freqs.size(), 188u);
  EXPECT_NEAR(r.freqs.front(), 20.02, 0.01);
  EXPECT_NEAR(r.freqs.back(), 298.05, 0.01);
  for (const auto* curve : {&r.mains, &r.sub, &r.sumBefore, &r.sumAfter}) EXPECT_EQ(curve->size(), 188u);
  EXPECT_EQ(r.currentDelayMs, 3.0);
  EXPECT_TRUE(r.currentInverted);
  // Delayed by 3 ms the subwoofer meets the main speakers in time but inverted: it cancels.
  EXPECT_LT(r.before, 0.1);
  EXPECT_NEAR(r.delayMs, 3.0, 0.3);
  EXPECT_FALSE(r.inverted);
  // In phase, the sum is 6 dB above either source.
  EXPECT_NEAR(r.sumAfter[100] - r.mains[100], 6.0, 0.5);
  EXPECT_LT(r.sumBefore[100] - r.mains[100], -6.0);
  EXPECT_GT(r.crossover.lower, 0.0);
  EXPECT_LE(r.crossover.lower, r.crossover.upper);
}

TEST(SubAlign, OffersToDelayTheMainsWhenTheSubwooferIsLate) {
  const auto sources = subAndMains(2);
  const auto recording = record({{14.0, 1.0f}, {2.0, 0.5f}, {2.0, 0.5f}});
  const auto withShift = SubAlign::analyze(recording, kGap, sources, 40);
  ASSERT_TRUE(withShift.alt);
  EXPECT_EQ(withShift.alt->subDelayMs, 0.0);
  EXPECT_LE(withShift.alt->mainsDelayMs, 12.0 + 1e-9);
  EXPECT_GE(withShift.alt->mainsDelayMs, 11.7 - 1e-9) << "the smallest shift that is nearly as good";
  EXPECT_FALSE(withShift.alt->inverted);
  EXPECT_GT(withShift.alt->efficiency, withShift.after + 0.05);
  EXPECT_EQ(withShift.alt->sumAfter.size(), 188u);
  EXPECT_NEAR(withShift.alt->mainsDelayMs * 10, std::round(withShift.alt->mainsDelayMs * 10), 1e-9);
  EXPECT_FALSE(SubAlign::analyze(recording, kGap, sources, 0).alt);
  EXPECT_FALSE(SubAlign::analyze(recording, kGap, sources, 5).alt) << "a shift of 5 ms cannot align 12 ms";
}

TEST(SubAlign, WithoutOverlapEveryCandidateTiesAndTheBandFallsBack) {
  // A subwoofer trimmed to nothing shares no frequency with the main speakers: every efficiency
  // is 0, so the smallest delay with normal polarity wins, and the overlap band falls back.
  auto sources = subAndMains(1);
  sources[0].trimDb = -10000;
  const auto r = SubAlign::analyze(record({{1.0, 1.0f}, {3.0, 1.0f}}), kGap, sources, 40);
  EXPECT_EQ(r.delayMs, 0.0);
  EXPECT_FALSE(r.inverted);
  EXPECT_EQ(r.after, 0.0);
  EXPECT_EQ(r.before, 0.0);
  EXPECT_FALSE(r.alt);
  EXPECT_EQ(r.crossover, (HzRange{40, 120}));
  for (double v : r.sub) EXPECT_NEAR(v, -200.0, 1e-9);
}

TEST(SubAlign, SilentOrNoisySlotsAreNotHeard) {
  struct Case {
    const char* name;
    std::vector<Slot> plan;
    std::size_t index;
    const char* text;
  } cases[] = {
      {"silent subwoofer", {{5, 0.0f}, {5, 1.0f}}, 0, "No se oyó el subwoofer en el micrófono."},
      {"silent main speaker", {{5, 1.0f}, {5, 0.0f}}, 1, "No se oyó uno de los altavoces principales en el micrófono."},
  };
  for (const auto& c : cases) {
    try {
      SubAlign::analyze(record(c.plan, 0.0f), kGap, subAndMains(1), 0);
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const SubAlign::Failure& f) {
      EXPECT_EQ(f.sourceIndex(), c.index) << c.name;
      EXPECT_EQ(f.description(), c.text) << c.name;
      EXPECT_STREQ(f.what(), c.text);
    }
  }
  // An unplugged subwoofer: the microphone hears only room noise in its slot.
  try {
    SubAlign::analyze(record({{5, 0.0f}, {5, 1.0f}}, 1e-2f), kGap, subAndMains(1), 0);
    ADD_FAILURE() << "noise taken for a subwoofer";
  } catch (const SubAlign::Failure& f) {
    EXPECT_EQ(f.sourceIndex(), 0u);
  }
  // A recording that ends before the last source's slot.
  try {
    SubAlign::analyze(record({{5, 1.0f}}), kGap, subAndMains(2), 0);
    ADD_FAILURE() << "a missing slot was heard";
  } catch (const SubAlign::Failure& f) {
    EXPECT_EQ(f.sourceIndex(), 1u);
  }
}

TEST(SubAlign, DemoRecordingsAlwaysGiveAResult) {
  for (double latency : {6.0, 30.0}) {
    const auto r = SubAlign::demo(latency);
    ASSERT_TRUE(r) << latency;
    EXPECT_GE(r->delayMs, 0.0);
    EXPECT_LE(r->delayMs, 20.0);
    EXPECT_GE(r->crossover.lower, 20.0);
    EXPECT_LE(r->crossover.upper, 300.0);
    if (r->alt) {
      EXPECT_GT(r->alt->mainsDelayMs, 0.0);
      EXPECT_LE(r->alt->mainsDelayMs, 40.0);
    }
  }
  // A subwoofer 30 ms late is beyond its own delay range: delaying the mains is offered.
  EXPECT_TRUE(SubAlign::demo(30.0)->alt);
}
