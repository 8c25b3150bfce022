// The capture ring across a restart of the capture: a reader position left over from before
// the ring started afresh must not silence the programme until the writer catches up with it.
// And the writer's guard against a stalled reader: once more than 15360 frames lie unread, the
// reader is pulled up to the newest 2048.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineHarness.h"

using namespace ambio;
using namespace ambio::test;

TEST(CaptureRing, AReaderAheadOfTheWriterResynchronisesInsteadOfWaitingForIt) {
  constexpr int kFrames = 512;
  OutputEngine engine;
  std::vector<OutputEngine::Chain::Channel> channels(2);
  for (auto& channel : channels) channel.active = true, channel.gain = 1.0f, channel.delay = 0;
  engine.setChain(std::make_shared<const OutputEngine::Chain>(std::move(channels), std::nullopt));
  engine.resetCaptureRing(2);
  // What a render cycle straddling the restart would leave: the old capture's read position.
  engine.setRingPositions({/*capW=*/0, /*capR=*/900000, /*capChannels=*/2, /*capCalls=*/0, /*capPrimed=*/true});

  int firstHeard = -1;
  for (int cycle = 0; cycle < 8 && firstHeard < 0; ++cycle) {
    feedCapture(engine, 2, kFrames, [](int, int) { return 0.25f; });
    Buffers out({2}, kFrames);
    engine.render(out.list(), timeAt(double(cycle) * kFrames));
    if (std::any_of(out.data(0).begin(), out.data(0).end(), [](float v) { return v != 0.0f; })) firstHeard = cycle;
  }
  EXPECT_GE(firstHeard, 0) << "the programme stayed silent behind a stale read position";
  EXPECT_LE(firstHeard, 3) << "after the ring's priming of two cycles";
}

TEST(CaptureRing, AWriterMoreThan15360FramesAheadPullsTheReaderToTheNewest2048) {
  struct Case {
    const char* name;
    std::int64_t w, r;  // before the push
    int pushed;
    std::int64_t rAfter;
  } cases[] = {
      {"15360 unread after the push: left alone", 0, 0, 15360, 0},
      {"15361 unread: pulled up", 0, 0, 15361, 15361 - 2048},
      {"already 10000 behind, 5360 more: left alone", 10000, 0, 5360, 0},
      {"already 10000 behind, 5361 more: pulled up", 10000, 0, 5361, 15361 - 2048},
      {"across the ring's end", 20000, 19000, 14360, 19000},
      {"across the ring's end, one more", 20000, 19000, 14361, 34361 - 2048},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputEngine engine;
    engine.setChain(OutputEngine::Chain::passthrough(1));
    engine.resetCaptureRing(1);
    engine.setRingPositions({c.w, c.r, 1, 0, true});
    // Each frame carries its ring position, so what the reader gets next shows where it stands;
    // scaled below full scale (which the device never exceeds), exactly.
    const auto position = [](std::int64_t p) { return static_cast<float>(p) / 65536; };
    const auto at = [&](int frame) { return position(c.w + frame); };
    feedCapture(engine, 1, c.pushed, [&](int, int m) { return at(m); });
    const auto ring = engine.ringPositions();
    EXPECT_EQ(ring.capW, c.w + c.pushed);
    EXPECT_EQ(ring.capR, c.rAfter);
    if (c.rAfter == c.r) continue;
    Buffers out({1}, 512);
    engine.render(out.list(), timeAt(0));
    for (int j = 0; j < 512; ++j) ASSERT_EQ(out.at(0, j, 0), position(c.rAfter + j)) << j;
  }
}
