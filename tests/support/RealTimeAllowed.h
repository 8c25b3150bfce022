#pragma once
// Whether this process may schedule a thread with SCHED_FIFO (root, CAP_SYS_NICE or an
// RLIMIT_RTPRIO above 0), tried on a thread of its own that ends at once: tests of real-time
// threads skip where the system grants none.
#include <sched.h>

#include <thread>

namespace ambio::test {

inline bool realTimeAllowed() {
  bool allowed = false;
  std::thread probe([&] {
    sched_param param{};
    param.sched_priority = 1;
    allowed = sched_setscheduler(0, SCHED_FIFO, &param) == 0;
  });
  probe.join();
  return allowed;
}

}  // namespace ambio::test
