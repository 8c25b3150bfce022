#pragma once
// Alternate signal stacks for the threads that run plug-in code, so that a handler of fatal
// signals still runs on a thread whose own stack overflowed. sigaltstack is per thread: each
// such thread takes one as it first needs it and gives it back as it ends (a pthread key's
// destructor).
//
// The stacks come from a pool made once, so that taking one costs an atomic claim and one system
// call (no allocation, no lock: the render thread may take one). Threads that never end (stuck
// in a plug-in for good) keep theirs, so the pool can run out: a thread then maps a stack of its
// own (a few system calls), rather than go without. Every stack has an inaccessible page below
// it, so a handler that runs past its end faults there instead of writing over another thread's
// stack.
#include <cstddef>

namespace ambio::platform::SignalStacks {

// Bytes a handler may use: the crash trap needs little, a sanitizer's report run after it more.
inline constexpr std::size_t kStackBytes = 64 * 1024;
// Stacks made at once; past this many threads at once, each maps its own.
inline constexpr int kPooled = 64;

// Makes the pool; later calls change nothing. Until it is made, no thread is given a stack.
void makePool();

// Gives the calling thread an alternate signal stack unless it has one already (a sanitizer
// gives each thread its own). False when none could be had.
bool giveThisThreadOne() noexcept;

// The calling thread's alternate stack: its lowest usable byte and its size; a null start when
// it has none.
struct Extent {
  const char* start = nullptr;
  std::size_t bytes = 0;
};
Extent ofThisThread() noexcept;

}  // namespace ambio::platform::SignalStacks
