// The graph clock as a node publishes it once per cycle and any thread reads it: a read never
// mixes two cycles' values, however often the writer publishes meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/hardware/pipewire/PipeWireClockAnchor.h"

namespace ambio::platform::hw::pipewire {
namespace {

// Every field of cycle k derives from k, so a value put together from two cycles shows.
PipeWireClockAnchor::Value cycle(std::uint32_t k) {
  return {static_cast<double>(k) * 512, static_cast<std::int64_t>(k) * 10'666'667, 20833.0 + k, k};
}

TEST(ClockAnchorTest, AReadIsOneCycleWholeWhileTheWriterPublishes) {
  PipeWireClockAnchor anchor;
  EXPECT_FALSE(anchor.read().has_value()) << "nothing published yet";
  anchor.publish(cycle(1));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::uint32_t k = 2; k < 400'000; ++k) anchor.publish(cycle(k));
    done.store(true);
  });
  int reads = 0, torn = 0;
  while (!done.load()) {
    const auto v = anchor.read();
    if (!v) continue;  // the writer kept it busy for every attempt
    ++reads;
    if (v->position != cycle(v->frames).position || v->hostNs != cycle(v->frames).hostNs ||
        v->nsPerSample != cycle(v->frames).nsPerSample)
      ++torn;
  }
  writer.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(anchor.read()->frames, 399'999u);
}

}  // namespace
}  // namespace ambio::platform::hw::pipewire
