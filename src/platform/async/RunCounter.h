#pragma once
// A generation count that lets work of an old run recognise that a newer run has begun.
//
//   auto run = counter.begin();          // at the start of each run
//   ... co_await something ...
//   if (!counter.isCurrent(run)) co_return;  // a cancelled run never writes into a newer one
//
// Main thread only, like the workflows that use it.
#include <cstdint>

namespace ambio::platform {

class RunCounter {
 public:
  using Run = std::uint64_t;

  // Starts a new run; every earlier run stops being current.
  Run begin() { return ++current_; }
  // Ends the current run without starting another (a cancel with nothing to follow).
  void end() { ++current_; }
  bool isCurrent(Run run) const { return run == current_; }

 private:
  Run current_ = 0;
};

}  // namespace ambio::platform
