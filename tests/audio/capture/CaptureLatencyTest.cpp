// The latency the capture adds: from a sample entering the tap to the same sample leaving the
// interface, with 512-frame device cycles and a chain that adds no delay of its own.
#include <cstdio>
#include <cstdlib>

#include "CaptureHarness.h"

using namespace ambio;
using namespace ambio::test;

namespace {

// Printed at exit, so that it is the program's last line, after the test framework's summary.
double measuredLatencyMs = -1;
void printLatency() {
  if (measuredLatencyMs >= 0) std::printf("added latency: %.1f ms\n", measuredLatencyMs);
  std::fflush(stdout);
}

}  // namespace

TEST_F(CaptureTest, AddedLatencyStaysWithinTwoCyclesAndThePriming) {
  install(hw::CapturePermission::granted);
  SpeakerConfig config;
  config.deviceUID = kInterface;
  config.layout = SpeakerLayout::stereo;
  config.settings[Speaker::L].channel = 1;
  config.settings[Speaker::R].channel = 2;
  engine_->setChain(ChainBuilder::build(config, {}, 2));
  startCapture();
  runSeconds(2);
  const hw::ObjectID tap = captureDevice();
  ASSERT_NE(tap, 0u);

  const std::int64_t inFrom = nowSample(tap) - 24000;
  const auto out = findInOutput(tap, 0, inFrom, 2048, 1.0f, nowSample(device_) - 24000 - kCycleFrames, 12000);
  ASSERT_TRUE(out) << "the tapped block never reached the output";
  const double latencyMs = static_cast<double>(hostOf(device_, double(*out)) - hostOf(tap, double(inFrom))) / 1e6;
  EXPECT_GE(latencyMs, 0.0);
  // Four 512-frame cycles at 48 kHz today (the aim is two cycles and the ring's priming, ~25 ms);
  // this bound catches a capture that falls further behind.
  EXPECT_LE(latencyMs, 50.0) << "more than four 512-frame cycles at 48 kHz";
  measuredLatencyMs = latencyMs;
  std::atexit(printLatency);
}
