// What the application's data thread gets from the system: real-time scheduling wherever the
// system lets this process have it, as PipeWire's own players get it.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/engine/OutputEngine.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "support/RealTimeAllowed.h"

namespace ambio::test {
namespace {

class RealTimeTest : public PipeWireTest {};

TEST_F(RealTimeTest, TheDataThreadGetsRealTimeSchedulingWhereTheSystemAllowsIt) {
  OutputEngine engine;
  engine.start("virtual-interface-714", false);
  ASSERT_TRUE(engine.stats().running);
  const auto s = backend->dataThreadScheduling();
  if (!realTimeAllowed()) GTEST_SKIP() << "this system grants no real-time scheduling to the process";
  const int policy = s.policy & ~SCHED_RESET_ON_FORK;
  EXPECT_TRUE(policy == SCHED_FIFO || policy == SCHED_RR) << "policy " << s.policy;
  EXPECT_GT(s.priority, 0);
}

// While nodes come and go (each start and stop waits on the data loop, and the loop thread does
// too while it sets a node up), another thread keeps reading the data thread's scheduling, which
// waits on the same loop: every call returns. Two waits on the loop at once could share one
// acknowledgement, and one of them waited for ever.
TEST_F(RealTimeTest, ReadingTheSchedulingWhileNodesComeAndGoAlwaysReturns) {
  std::atomic<bool> stopReading{false}, finished{false};
  std::atomic<int> starts{0}, reads{0};
  // A wait that never returns cannot be taken back: the test says so and ends the process.
  std::thread watchdog([&] {
    int seen = -1;
    while (!finished) {
      const int now = starts + reads;
      if (now == seen) {
        std::fprintf(stderr, "no call on the data loop returned in 10 s (%d starts, %d reads)\n", starts.load(),
                     reads.load());
        std::_Exit(1);
      }
      seen = now;
      for (int i = 0; i < 100 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::thread reader([&] {
    while (!stopReading) {
      backend->dataThreadScheduling();
      ++reads;
    }
  });
  bool running = true;
  for (int i = 0; i < 40 && running; ++i) {
    OutputEngine engine;
    engine.start("virtual-interface-714", false);
    running = engine.stats().running;
    ++starts;
  }
  stopReading = true;
  reader.join();
  ++reads;  // the reader's end is progress too
  finished = true;
  watchdog.join();
  EXPECT_TRUE(running) << "start " << starts.load();
  EXPECT_GT(reads.load(), 1);
}

}  // namespace
}  // namespace ambio::test
