// The capture ring across a restart of the capture: a reader position left over from before
// the ring started afresh must not silence the programme until the writer catches up with it.
#include <gtest/gtest.h>

#include <algorithm>

#include "../engine/EngineHarness.h"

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
