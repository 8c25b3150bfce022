// A device's time line as the application's node counts it from the graph's clock: it moves
// only by the samples the node runs, whatever the graph does around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hardware/pipewire/PipeWireTimeline.h"

namespace ambio::test {
namespace {

using platform::hw::pipewire::PipeWireTimeline;

struct Call {
  std::uint32_t clock;
  std::uint64_t position;
  std::uint32_t frames;
  PipeWireTimeline::Step expected;
};

struct Case {
  std::string name;
  std::vector<Call> calls;
};

constexpr std::uint32_t kRate = 48000;

class TimelineTest : public ::testing::TestWithParam<Case> {};

TEST_P(TimelineTest, MovesOnlyByTheSamplesTheNodeRuns) {
  PipeWireTimeline timeline;
  int i = 0;
  for (const auto& c : GetParam().calls) {
    const auto step = timeline.advance(c.clock, c.position, c.frames, kRate);
    EXPECT_EQ(step.start, c.expected.start) << "call " << i;
    EXPECT_EQ(step.catchUp, c.expected.catchUp) << "call " << i;
    EXPECT_EQ(step.repeat, c.expected.repeat) << "call " << i;
    ++i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graph, TimelineTest,
    ::testing::Values(
        Case{"one_cycle_after_the_other", {{1, 1000, 512, {0, 1000}}, {1, 1512, 512, {0, 1512}}, {1, 2024, 512, {0, 2024}}}},
        Case{"the_block_size_changes", {{1, 0, 512, {0, 0}}, {1, 512, 256, {0, 512}}, {1, 768, 1024, {0, 768}}, {1, 1792, 64, {0, 1792}}}},
        // Missed wake-ups: the missed cycle is run late, the time stays on the graph's clock.
        Case{"a_cycle_missed", {{1, 0, 512, {0, 0}}, {1, 1024, 512, {512, 1024}}, {1, 1536, 512, {0, 1536}}}},
        // Woken late for the cycle at 512, the node read 1024 and then runs again at 1024: the
        // second run is not run, and the time line does not move by a cycle.
        Case{"woken_late_then_run_again_in_the_cycle",
             {{1, 0, 512, {0, 0}}, {1, 1024, 512, {512, 1024}}, {1, 1024, 512, {0, 1024, true}}, {1, 1536, 512, {0, 1536}},
              {1, 2048, 512, {0, 2048}}}},
        Case{"a_position_behind_the_last_run", {{1, 4096, 512, {0, 4096}}, {1, 4096 - 512, 512, {0, 4096 - 512, true}}, {1, 4608, 512, {0, 4608}}}},
        // Another driver counts from elsewhere: the time goes on where it was, then follows it.
        Case{"another_driver_behind", {{1, 100000, 512, {0, 100000}}, {2, 5000, 512, {0, 100512}}, {2, 5512, 512, {0, 101024}}}},
        Case{"another_driver_ahead", {{1, 0, 512, {0, 0}}, {2, 90000, 256, {0, 512}}, {2, 90256, 256, {0, 768}}, {2, 90768, 256, {256, 1280}}}},
        Case{"back_to_the_first_driver", {{1, 0, 512, {0, 0}}, {2, 70000, 512, {0, 512}}, {1, 2048, 512, {0, 1024}}, {1, 2560, 512, {0, 1536}}}},
        // More than half a second either way on one clock: the time goes on where it was.
        Case{"a_long_gap", {{1, 0, 512, {0, 0}}, {1, 48000, 512, {0, 512}}, {1, 48512, 512, {0, 1024}}}},
        Case{"at_half_a_second_the_gap_is_run", {{1, 0, 512, {0, 0}}, {1, 512 + 24000, 512, {24000, 24512}}}},
        Case{"the_clock_started_again", {{1, 100000, 512, {0, 100000}}, {1, 0, 512, {0, 100512}}, {1, 512, 512, {0, 101024}}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace ambio::test
