// A program moved off a capture sink that was suspended is moved once more: away as soon as it is
// on the new sink, back once it has played away for a moment, and let go of when it leaves,
// goes, or never comes.
#include <gtest/gtest.h>

#include "platform/hardware/pipewire/PipeWireMetadata.h"
#include "platform/hardware/pipewire/PipeWireMovedPrograms.h"

namespace ambio::platform::hw::pipewire {
namespace {

using namespace movedprograms;
using namespace std::chrono_literals;

TEST(MovedProgramsTest, EachProgramIsSentAwayOnceOnTheNewSinkAndBackAfterAMoment) {
  struct Case {
    const char* what;
    Phase phase;
    Where where;
    Clock::duration since, there;
    Phase next;
    Write write;
  };
  const Case cases[] = {
      {"still in the old sink", Phase::waiting, Where::unlinked, 1s, 0s, Phase::waiting, Write::none},
      {"on the new sink", Phase::waiting, Where::intoNewSink, 1s, 0s, Phase::away, Write::sendAway},
      {"never moved by the session manager", Phase::waiting, Where::unlinked, kWaitForMove, 0s, Phase::done, Write::none},
      {"moved elsewhere by the user", Phase::waiting, Where::elsewhere, 1s, 0s, Phase::done, Write::none},
      {"ended", Phase::waiting, Where::gone, 1s, 0s, Phase::done, Write::none},
      {"on its way away", Phase::away, Where::intoNewSink, 100ms, 0s, Phase::away, Write::none},
      {"just arrived away", Phase::away, Where::intoAwaySink, 100ms, 0s, Phase::away, Write::none},
      {"away for a moment", Phase::away, Where::intoAwaySink, 300ms, kStayAway, Phase::done, Write::clearTarget},
      {"never arrived away", Phase::away, Where::intoNewSink, kAwayAtMost, 0s, Phase::done, Write::clearTarget},
      {"moved elsewhere by the user while away", Phase::away, Where::elsewhere, 100ms, 0s, Phase::done, Write::none},
      {"ended while away", Phase::away, Where::gone, 100ms, 0s, Phase::done, Write::none},
  };
  for (const auto& c : cases) {
    const Step s = next(c.phase, c.where, c.since, c.there);
    EXPECT_EQ(s.phase, c.next) << c.what;
    EXPECT_EQ(s.write, c.write) << c.what;
  }
}

// The steps in time: the metadata is not bound here, so the targets go nowhere.
TEST(MovedProgramsTest, ItLooksAgainWhenAProgramIsDueAndEndsWithTheLastProgram) {
  PipeWireMetadata metadata({}, {});
  const auto t0 = Clock::now();
  PipeWireMovedPrograms moved("away", {7, 9}, t0);
  using W = PipeWireMovedPrograms::Where;
  // Neither has moved yet: looked at again when waiting for them ends.
  EXPECT_EQ(moved.step({{7, W::unlinked}, {9, W::unlinked}}, metadata, t0), t0 + kWaitForMove);
  // 9 ended; 7 reached the new sink and is sent away.
  EXPECT_EQ(moved.step({{7, W::intoNewSink}}, metadata, t0 + 1s), t0 + 1s + kAwayAtMost);
  // 7 is away: looked at again once it has stayed there its moment.
  EXPECT_EQ(moved.step({{7, W::intoAwaySink}}, metadata, t0 + 1100ms), t0 + 1100ms + kStayAway);
  EXPECT_EQ(moved.step({{7, W::intoAwaySink}}, metadata, t0 + 1200ms), t0 + 1100ms + kStayAway);
  EXPECT_FALSE(moved.finished());
  EXPECT_EQ(moved.step({{7, W::intoAwaySink}}, metadata, t0 + 1100ms + kStayAway), std::nullopt);
  EXPECT_TRUE(moved.finished());
}

}  // namespace
}  // namespace ambio::platform::hw::pipewire
