// The latency the capture adds: from a sample entering the tap to the same sample leaving the
// interface, with 512-frame device cycles and a chain that adds no delay of its own.
//
// Its floor is three cycles (32.0 ms): a tapped block arrives one cycle after its first sample
// was played; the render keeps a second block in the ring as its reserve against jitter (the
// priming); and the cycle it is read in fills the output buffer one cycle ahead of the device.
// The virtual hardware runs the interface and the capture device on one clock, both due at the
// same instants, and runs the interface's cycle first: each tapped block therefore waits one more
// cycle, and the figure measured here is four cycles (42.7 ms). docs/render.md shows the sums.
#include <cstdio>
#include <cstdlib>

#include "CaptureHarness.h"
#include "support/LayoutOnOutputs.h"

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

TEST_F(CaptureTest, AddedLatencyIsTheRendersThreeCyclesAndOneForTheDevicesOrder) {
  install(hw::CapturePermission::granted);
  const SpeakerConfig config = test::layoutOnOutputs(kInterface, SpeakerLayout::stereo);
  engine_->setChain(ChainBuilder::build(config, {}, 2));
  startCapture();
  runSeconds(2);
  const hw::ObjectID tap = captureDevice();
  ASSERT_NE(tap, 0u);

  const std::int64_t inFrom = nowSample(tap) - 24000;
  const auto out = findInOutput(tap, 0, inFrom, 2048, 1.0f, nowSample(device_) - 24000 - kCycleFrames, 12000);
  ASSERT_TRUE(out) << "the tapped block never reached the output";
  const double latencyMs = static_cast<double>(hostOf(device_, double(*out)) - hostOf(tap, double(inFrom))) / 1e6;
  const double cycleMs = kCycleFrames * 1000.0 / 48000.0;
  // Less than three cycles would mean the ring plays without its reserve; more than four, that
  // the capture falls further behind than the devices' order explains.
  EXPECT_GE(latencyMs, 3 * cycleMs - 0.01) << "below the render's floor of three 512-frame cycles (32.0 ms)";
  EXPECT_LE(latencyMs, 4 * cycleMs + 0.01) << "more than four 512-frame cycles (42.7 ms)";
  measuredLatencyMs = latencyMs;
  std::atexit(printLatency);
}
