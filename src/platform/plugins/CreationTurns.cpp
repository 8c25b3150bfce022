#include "platform/plugins/CreationTurns.h"

namespace ambio::platform::lv2 {

CreationTurns::Turn CreationTurns::take(std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  while (holder_ != 0) {
    // Counted from the holder's start, so a hung creation is waited for once, not by every load.
    const Clock::time_point givenUpAt = heldSince_ + patience;
    if (Clock::now() >= givenUpAt) break;
    free_.wait_until(lock, givenUpAt);
  }
  holder_ = nextTicket_++;
  heldSince_ = Clock::now();
  return Turn(this, holder_);
}

void CreationTurns::giveBack(std::uint64_t ticket) {
  std::lock_guard guard(mutex_);
  if (holder_ != ticket) return;  // given up on while it was away
  holder_ = 0;
  free_.notify_all();
}

}  // namespace ambio::platform::lv2
