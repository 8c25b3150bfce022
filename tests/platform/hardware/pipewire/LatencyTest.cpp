// The latency the layer reports for a device is the one the graph reports on the device's ports
// (a card's buffer, a resampler, a converter's delay), at the graph's cycle: read, not assumed.
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <spa/param/latency-utils.h>
#include <spa/pod/builder.h>

#include <cmath>
#include <string>

#include "platform/hardware/pipewire/LoopConnection.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"

namespace ambio::test {
namespace {

constexpr int kCycle = 256;  // the graph's cycle in these tests (forced)

// A node of the test's own standing in for a card that reports its latency on its ports: a sink
// whose playback ports report the latency from them to its output, or a source whose capture
// ports report the latency from its input to them. On a connection of its own.
class ReportingDevice {
 public:
  ReportingDevice(const std::string& name, bool sink, const spa_latency_info& latency) {
    connection_.lock();
    filter_ = pw_filter_new(connection_.core(), name.c_str(),
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS, sink ? "Audio/Sink" : "Audio/Source",
                                              PW_KEY_NODE_NAME, name.c_str(), PW_KEY_NODE_DESCRIPTION, name.c_str(),
                                              PW_KEY_NODE_AUTOCONNECT, "false", nullptr));
    for (int i = 0; i < 2; ++i) {
      std::uint8_t buffer[512];
      spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
      spa_latency_info info = latency;
      info.direction = sink ? SPA_DIRECTION_INPUT : SPA_DIRECTION_OUTPUT;
      const spa_pod* params[1] = {spa_latency_build(&b, SPA_PARAM_Latency, &info)};
      const std::string port = (sink ? "playback_" : "capture_") + std::to_string(i + 1);
      pw_filter_add_port(filter_, sink ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
                         pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, port.c_str(), nullptr),
                         params, 1);
    }
    // Its reports are its own: the filter's default rule would replace them.
    pw_filter_connect(filter_, PW_FILTER_FLAG_CUSTOM_LATENCY, nullptr, 0);
    connection_.unlock();
  }
  ~ReportingDevice() {
    connection_.lock();
    pw_filter_destroy(filter_);
    connection_.unlock();
  }

 private:
  LoopConnection connection_{"ambio-test-device"};
  pw_filter* filter_ = nullptr;
};

struct Case {
  const char* name;
  float quantum;          // cycles
  std::uint32_t rate;     // frames
  std::uint64_t ns;       // nanoseconds
  std::int64_t expected;  // frames at 256-frame cycles and 48000 Hz
};

class LatencyTest : public PipeWireTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    setQuantum(kCycle);
    PipeWireTest::SetUp();
  }
  void TearDown() override {
    PipeWireTest::TearDown();
    setQuantum(0);
  }
  static void setQuantum(int frames) {
    ASSERT_EQ(std::system(("pw-metadata -n settings 0 clock.force-quantum " + std::to_string(frames) + " > /dev/null").c_str()), 0);
  }

  // The latency the layer reports for `uid` in `scope` once an I/O procedure of it runs.
  std::int64_t reported(const std::string& uid, std::uint32_t scope, std::int64_t expected) {
    EXPECT_TRUE(eventually([&] { return device(uid) != 0; })) << uid << " is not listed";
    const hw::ObjectID id = device(uid);
    hw::IOProcID proc = 0;
    EXPECT_EQ(hw::createIOProc(id, [](auto&&...) {}, proc), hw::kNoError);
    EXPECT_EQ(hw::startDevice(id, proc), hw::kNoError);
    EXPECT_TRUE(backend->waitForLinks(5000));
    std::int64_t frames = -1;
    eventually([&] { return (frames = HAL::latencyFrames(id, scope)) == expected; });
    hw::stopDevice(id, proc);
    hw::destroyIOProc(id, proc);
    return frames;
  }
};

TEST_P(LatencyTest, ADeviceReportsTheLatencyOfItsPorts) {
  const Case& c = GetParam();
  spa_latency_info info{};
  info.min_quantum = info.max_quantum = c.quantum;
  info.min_rate = info.max_rate = c.rate;
  info.min_ns = info.max_ns = c.ns;
  {
    ReportingDevice sink("ambio-test-reporting-sink", true, info);
    EXPECT_EQ(reported("ambio-test-reporting-sink", hw::kScopeOutput, c.expected), c.expected) << "output";
  }
  {
    ReportingDevice source("ambio-test-reporting-source", false, info);
    EXPECT_EQ(reported("ambio-test-reporting-source", hw::kScopeInput, c.expected), c.expected) << "input";
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, LatencyTest,
                         ::testing::Values(Case{"none", 0, 0, 0, 0}, Case{"one_cycle", 1, 0, 0, kCycle},
                                           Case{"frames", 0, 96, 0, 96}, Case{"two_milliseconds", 0, 0, 2'000'000, 96},
                                           Case{"a_card", 1, 48, 1'000'000, kCycle + 48 + 48},
                                           Case{"two_cycles_and_a_half", 2.5f, 0, 0, 640}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ambio::test
