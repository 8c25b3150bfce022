#pragma once
// The calls into plug-in code under way on every thread: the hang watch (PluginHangWatch) looks
// at them from a thread of its own and notices a call it finds under way, the same call, for
// too long. PluginCrashTrap::Inside registers each call as it marks its thread.
//
// enter() and leave() are real-time safe and cheap, since the render makes a call per plug-in
// per cycle: they claim and free one entry of a fixed table with one atomic exchange and plain
// stores, and copy the label into it; they read no clock, allocate nothing, lock nothing and
// never wait. underWay() is for ordinary threads.
#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ambio::platform::PluginCalls {

// What kind of call, which sets how long it may take before it counts as hung.
enum class Kind : std::uint8_t {
  render,   // on the real-time thread: a cycle's run
  control,  // creation, activation, state, release: on the main thread or a load's
  work,     // the plug-in's worker, which exists to do long jobs (loading a file)
};

// Entries of the table: calls past this many at once go unwatched.
inline constexpr int kEntries = 128;
// A label is kept up to this many bytes (a slot identifier takes 36).
inline constexpr std::size_t kLabelBytes = 63;

// Registers a call into the labelled plug-in's code; returns its entry, or -1 when the table is
// full. Pass the entry to leave() when the call returns.
int enter(const char* label, Kind kind) noexcept;
void leave(int entry) noexcept;

struct Call {
  int entry = -1;
  std::uint64_t generation = 0;  // with the entry, tells this call from a later one there
  Kind kind = Kind::control;
  std::string label;
  pthread_t thread{};  // the thread that made it
};
// The calls under way now.
std::vector<Call> underWay();

}  // namespace ambio::platform::PluginCalls
