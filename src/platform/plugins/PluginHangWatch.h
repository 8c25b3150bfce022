#pragma once
// Notices a plug-in whose code does not come back: a render cycle stuck in its run, a load stuck
// in its creation, any call past the limit of its kind (PluginCalls). A thread of its own looks
// at the calls under way ten times a second; the real-time thread only registers its calls
// and never waits on anything here.
//
// A call past its limit is stuck: the thread that made it cannot be stopped or killed, and
// whatever waits on it (stopping the device, joining a worker, the task pool at exit) might wait
// forever. So the watch
// - adds the call's label to the mark file at once, as the crash trap does for a crash, so that
//   the next start keeps the plug-in out even if this process is killed now;
// - tells its listeners, on its own thread (the rack turns the slot red and drops it);
// - once the application is quitting, ends the process with _exit(0) when some call is stuck,
//   instead of letting the quit wait on it.
// A stuck call may still come back (a slow plug-in, a starved machine): the watch then tells its
// listeners so, and once no call of that label is stuck any more it adds a line to the mark that
// lifts the label's earlier line ("returned <label>"), so that a plug-in that was only slow is
// not kept out.
//
// Hangs are measured in real time (the steady clock), not on the system Clock, which tests run
// faster or stop: a plug-in's code runs in real time whatever that clock says.
#include <pthread.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/plugins/PluginCalls.h"

namespace ambio::platform::PluginHangWatch {

struct Limits {
  std::chrono::milliseconds render{3000};   // a cycle's run, on the real-time thread
  std::chrono::milliseconds control{10000};  // creation (a load), activation, state, release
  std::chrono::milliseconds work{60000};    // each of the worker's jobs, which may read large files
};

// A quit asked for from outside (a signal) has this long to reach quitting() on the main
// thread before a stuck call ends the process all the same.
inline constexpr std::chrono::milliseconds kQuitGrace{3000};

// What the mark says of a label the watch marked whose calls all came back.
inline constexpr const char* kReturnedPrefix = "returned ";

// Starts the watch thread, writing stuck labels to markPath; a running watch is stopped first.
void start(const std::string& markPath, Limits limits = {});
// Stops the watch thread (tests; the application's runs until the process ends).
void stop();
// The running watch's limits; the defaults when none runs.
Limits limits();

// One call's news: it is stuck (past its limit), or it came back after it was told stuck. Each
// stuck call is told once, and comes back at most once.
struct Event {
  enum class What { stuck, cameBack };
  What what = What::stuck;
  std::string label;
  PluginCalls::Kind kind = PluginCalls::Kind::control;
  pthread_t thread{};  // the thread that made the call
};
// Called on the watch thread, in the order of the news. A listener must not block; it may post
// to another thread.
using Listener = std::function<void(const Event& event)>;
int listen(Listener listener);
// Once it returns, the listener is not called again.
void unlisten(int handle);

// Asked to quit from outside the event loop (SIGTERM): a stuck call ends the process once
// kQuitGrace has passed, even when the main thread never gets to quitting(). The first call
// counts. Async-signal-safe.
void quitRequested() noexcept;
// The application is quitting and has written what it keeps: from now on a stuck call ends the
// process at once.
void quitting() noexcept;

}  // namespace ambio::platform::PluginHangWatch
