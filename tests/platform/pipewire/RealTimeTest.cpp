// What the application's data thread gets from the system: real-time scheduling wherever the
// system lets this process have it, as PipeWire's own players get it.
#include <sched.h>

#include <thread>

#include "audio/OutputEngine.h"
#include "platform/pipewire/PipeWireFixture.h"

namespace ambio::test {
namespace {

// Whether this process may schedule a thread with SCHED_FIFO (root, CAP_SYS_NICE or an
// RLIMIT_RTPRIO above 0), tried on a thread of its own that ends at once.
bool realTimeAllowed() {
  bool allowed = false;
  std::thread probe([&] {
    sched_param param{};
    param.sched_priority = 1;
    allowed = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  });
  probe.join();
  return allowed;
}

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

}  // namespace
}  // namespace ambio::test
