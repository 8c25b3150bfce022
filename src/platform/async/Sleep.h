#pragma once
// A job's sleep, measured on the system Clock: scaled clocks shorten it, and under a manual
// clock it ends once the clock has been advanced past its deadline. A cancelled job's sleep ends
// at once with Cancelled. See Job.h for the rules of every suspension point.
#include <memory>

#include "platform/async/Job.h"
#include "platform/time/Clock.h"
#include "platform/time/ClockTimer.h"

namespace ambio::platform {

class Sleep : public detail::SuspensionPoint {
 public:
  Sleep(JobToken token, Clock::HostNs deadlineNs) : SuspensionPoint(std::move(token), true), deadlineNs_(deadlineNs) {}

  bool await_ready() const { return stopped() || Clock::nowNs() >= deadlineNs_; }
  void await_suspend(std::coroutine_handle<> handle);
  void await_resume() const { throwIfStopped(); }

 private:
  Clock::HostNs deadlineNs_;
  std::shared_ptr<detail::Suspension> suspension_;
  // Lives in the job's frame: once the job goes on (woken or cancelled) the timer is gone.
  std::unique_ptr<ClockTimer> timer_;
};

inline Sleep sleepUntil(JobToken token, Clock::HostNs deadlineNs) { return Sleep(std::move(token), deadlineNs); }
inline Sleep sleepFor(JobToken token, Clock::HostNs spanNs) {
  return Sleep(std::move(token), Clock::nowNs() + spanNs);
}

}  // namespace ambio::platform
