#pragma once
// Whose turn it is to create a plug-in instance. LV2 lets no two plug-ins' instantiate() run at
// once, so creations take turns; but a creation that hangs would hold its turn for good. So a
// turn held past the caller's patience, counted from when its holder took it, is given up on:
// the next creation goes ahead, and the stuck one, should it ever come back, gives back nothing
// (the turn is no longer its own). Only the first creation waiting behind a hung one waits for
// it, for what is left of the patience; later ones wait only on the creations after it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ambio::platform::lv2 {

class CreationTurns {
 public:
  class Turn {
   public:
    Turn(Turn&& other) noexcept : turns_(other.turns_), ticket_(other.ticket_) { other.turns_ = nullptr; }
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (turns_) turns_->giveBack(ticket_);
    }

   private:
    friend class CreationTurns;
    Turn(CreationTurns* turns, std::uint64_t ticket) : turns_(turns), ticket_(ticket) {}
    CreationTurns* turns_;
    std::uint64_t ticket_;
  };

  // Waits until no creation holds the turn, or the one that holds it has held it for `patience`.
  Turn take(std::chrono::milliseconds patience);

 private:
  void giveBack(std::uint64_t ticket);

  std::mutex mutex_;
  std::condition_variable free_;
  std::uint64_t holder_ = 0;  // 0: no one
  std::uint64_t nextTicket_ = 1;
  std::chrono::steady_clock::time_point heldSince_;
};

}  // namespace ambio::platform::lv2
