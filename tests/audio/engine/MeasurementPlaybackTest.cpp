// Measurement playback, called directly with buffer lists.
#include <gtest/gtest.h>

#include "EngineHarness.h"

using namespace ambio;
using namespace ambio::test;
using Measurement = OutputEngine::Measurement;

namespace {

// Steps of 1/1024, exact in a float, all below full scale (which the device never exceeds).
constexpr float kStep = 1.0f / 1024;

// Sample i is (i + 1)/1024, so no sample is zero and each differs from the others: a value heard
// tells which position of the signal was played.
std::vector<float> ramp(int n) {
  std::vector<float> s(n);
  for (int i = 0; i < n; ++i) s[i] = float(i + 1) * kStep;
  return s;
}

}  // namespace

// The first entry plays at full gain on channel 0 from sample 0, the second at half gain on
// channel 2 from sample 480. The 480 samples of signal after the later start make the total of
// 960. The change from one to the other falls inside the second cycle, at its frame 224.
TEST(MeasurementPlayback, EntriesPlayAtTheirOffsetsAndTheEndIsMarked) {
  const int length = 480, frames = 256;
  auto m = std::make_shared<Measurement>(ramp(length), std::vector<Measurement::Entry>{{0, 0, 1.0f}, {2, 480, 0.5f}},
                                         false);
  EXPECT_EQ(m->total, 960);
  OutputEngine engine;
  engine.setVolume(0.1f);  // the master volume does not apply while measuring
  engine.setTest(1, 1.0f);  // nor does the test noise
  engine.beginMeasuring();
  engine.setMeasurement(m);
  EXPECT_EQ(m->startSample(), -1.0);
  std::vector<std::vector<float>> played(4);
  for (int cycle = 0; cycle < 5; ++cycle) {
    // Filled with 9 beforehand, so a sample the engine fails to write shows up. Channel c lies in
    // buffer c / 2 at place c % 2.
    Buffers out({2, 2}, frames, 9.0f);
    engine.render(out.list(), timeAt(1000.0 + cycle * frames));
    if (cycle == 0) {
      EXPECT_EQ(m->startSample(), 1000.0);
      EXPECT_EQ(m->startHost(), timeAt(1000.0).hostTime);
    }
    // Three cycles cover 768 samples and four cover 1024, so the fourth ends with 64 samples of
    // silence and the fifth is silent throughout.
    EXPECT_EQ(m->done(), cycle >= 3) << cycle;  // pos reaches 960 in the fourth cycle
    for (int j = 0; j < frames; ++j)
      for (int c = 0; c < 4; ++c) played[c].push_back(out.at(c / 2, j, c % 2));
  }
  for (int i = 0; i < 5 * frames; ++i) {
    ASSERT_EQ(played[0][i], i < length ? float(i + 1) * kStep : 0.0f) << i;
    ASSERT_EQ(played[1][i], 0.0f) << i;
    ASSERT_EQ(played[2][i], i >= 480 && i < 960 ? 0.5f * float(i - 480 + 1) * kStep : 0.0f) << i;
    ASSERT_EQ(played[3][i], 0.0f) << i;
  }
  EXPECT_EQ(m->startSample(), 1000.0) << "stamped once";
}

TEST(MeasurementPlayback, MeasuringWithoutAMeasurementPlaysSilence) {
  OutputEngine engine;
  // The noise would be heard on the first channel if measuring mode did not shut it out.
  engine.setTest(0, 1.0f);
  engine.beginMeasuring();
  Buffers out({2}, 64, 9.0f);
  engine.render(out.list(), timeAt(0));
  for (float v : out.data(0)) ASSERT_EQ(v, 0.0f);
}

TEST(MeasurementPlayback, BeginningToMeasureDropsAMeasurementLeftInstalled) {
  // A looping measurement installed before measuring began (or left by a run that never ended
  // measuring mode) must not start playing: the next run has only just opened its microphone.
  auto m = std::make_shared<Measurement>(ramp(64), std::vector<Measurement::Entry>{{0, 0, 1.0f}}, true);
  OutputEngine engine;
  engine.beginMeasuring();
  engine.setMeasurement(m);
  // The second call is the one under test: it must clear the installed measurement and yet stay in
  // measuring mode.
  engine.beginMeasuring();
  EXPECT_EQ(engine.controls().measurement, nullptr);
  EXPECT_TRUE(engine.isMeasuring());
  Buffers out({1}, 32, 9.0f);
  engine.render(out.list(), timeAt(0));
  for (float v : out.data(0)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(m->startSample(), -1.0) << "never played";
  // Only the test's own pointer is left. Checked after a render, so a copy kept by the cycle would
  // count as well.
  EXPECT_EQ(m.use_count(), 1) << "the engine let go of it";
}

// A pass of 64 samples takes two cycles of 32, so the third starts over and its time replaces the
// first one's.
TEST(MeasurementPlayback, ALoopRepeatsAndRestampsAtPositionZero) {
  auto m = std::make_shared<Measurement>(ramp(64), std::vector<Measurement::Entry>{{0, 0, 1.0f}}, true);
  OutputEngine engine;
  engine.beginMeasuring();
  engine.setMeasurement(m);
  for (int cycle = 0; cycle < 3; ++cycle) {
    Buffers out({1}, 32);
    engine.render(out.list(), timeAt(100.0 * (cycle + 1)));
    // The second cycle starts at sample 32, with the value 33/1024; the third starts at 1/1024
    // again.
    for (int j = 0; j < 32; ++j) ASSERT_EQ(out.at(0, j, 0), float((cycle * 32 + j) % 64 + 1) * kStep);
  }
  EXPECT_EQ(m->startSample(), 300.0) << "the third cycle began at position 0 again";
  EXPECT_FALSE(m->done());
}

// With no samples there is no length to wrap the position by, while the entry's start of 5 still
// makes the total more than zero. The second cycle checks that the loop stays silent as it goes
// on.
TEST(MeasurementPlayback, ALoopWithAnEmptySignalPlaysSilence) {
  auto m = std::make_shared<Measurement>(std::vector<float>{}, std::vector<Measurement::Entry>{{0, 5, 1.0f}}, true);
  OutputEngine engine;
  engine.beginMeasuring();
  engine.setMeasurement(m);
  for (int cycle = 0; cycle < 2; ++cycle) {
    Buffers out({1}, 32, 9.0f);
    engine.render(out.list(), timeAt(0));
    for (float v : out.data(0)) ASSERT_EQ(v, 0.0f);
  }
}

// One channel beyond the two in the buffer and one negative, so both bounds are tried.
TEST(MeasurementPlayback, EntriesOnChannelsOutsideTheBuffersAreIgnored) {
  auto m = std::make_shared<Measurement>(ramp(8), std::vector<Measurement::Entry>{{5, 0, 1.0f}, {-1, 0, 1.0f}}, false);
  OutputEngine engine;
  engine.beginMeasuring();
  engine.setMeasurement(m);
  Buffers out({2}, 16);
  engine.render(out.list(), timeAt(0));
  for (float v : out.data(0)) ASSERT_EQ(v, 0.0f);
}

TEST(MeasurementPlayback, TotalIsTheSignalPlusTheLatestStart) {
  // Without entries there is no start to add, so the total is the signal's length. This ramp rises
  // far above full scale, which does not matter because it is never played.
  EXPECT_EQ(Measurement(ramp(48000), {}, false).total, 48000);
  EXPECT_EQ(Measurement(ramp(48000), {{0, 0, 1}, {2, 48000, 1}}, false).total, 96000);
}
