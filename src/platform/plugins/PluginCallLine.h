#pragma once
// Calls into plug-in code that the main thread would otherwise make itself (taking a plug-in's
// state, freeing an instance), made instead one at a time on a thread of the line's own, so that
// a plug-in that never returns cannot freeze the window. One at a time because LV2 lets no two
// calls of one class run at once.
//
// A call that has not come back `patience` after it started is left behind: its thread is left
// to it for good (never joined, never signalled; the hang watch names the plug-in once the call
// passes its own limit), and the calls after it go on, on a fresh thread. A waiting caller
// therefore waits at most `patience` for each call it waits for. A call left behind that comes
// back after all just ends; what it made is the caller's to drop.
//
// While calls are queued behind a call under way, a thread of the line's own looks after them,
// so that posted calls go on without anyone waiting for them. Any thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ambio::platform {

class PluginCallLine {
 public:
  using Clock = std::chrono::steady_clock;

  // `threadName` names its threads in process lists (at most 15 characters are kept).
  PluginCallLine(std::string threadName, std::chrono::milliseconds patience);
  // Lets the line's thread end once it is idle; waits for nothing.
  ~PluginCallLine();
  PluginCallLine(const PluginCallLine&) = delete;
  PluginCallLine& operator=(const PluginCallLine&) = delete;

  std::chrono::milliseconds patience() const;

  // Queues a call behind those posted before it, and returns at once.
  void post(std::function<void()> call);

  // Queues the calls and waits until each has come back or been left behind; answers, call by
  // call, whether it came back. What a call that came back wrote is visible to the caller then;
  // one that did not may still be running and must not be read.
  std::vector<bool> run(std::vector<std::function<void()>> calls);

  // Waits until every call posted has come back, those left behind included, at most until
  // `deadline` (the line moves on past a stuck call meanwhile); true when they all have. For the
  // process's end: what still runs after it is stuck, not merely slow.
  bool settle(Clock::time_point deadline);

  struct State;

 private:
  std::shared_ptr<State> state_;  // shared with the line's threads, which may outlive the line
};

}  // namespace ambio::platform
