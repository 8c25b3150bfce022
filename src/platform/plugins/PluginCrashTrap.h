#pragma once
// Which plug-in's code each thread is running, and a handler of fatal signals that writes it
// down. Plug-ins run in process, so one that crashes takes the application with it; the label
// it leaves behind (the caller's choice: the slot's identifier) lets the next start keep that
// plug-in out instead of crashing again. The process still ends as it would have: the handler
// writes its lines, puts back the handler it replaced and lets the fault happen again.
//
// A crash is blamed on a plug-in only on evidence: the crashing thread was inside that
// plug-in's code (Inside), or, on a thread the trap knows nothing of (one a plug-in started
// itself), the faulting instruction lies in that plug-in's library (registerLibrary).
//
// Inside is real-time safe: it stores to thread-local variables and registers the call with
// PluginCalls; the first time on a thread it may also give the thread an alternate signal stack
// from a pool made by install() (one system call, no allocation).
#include <string>

#include "platform/plugins/PluginCalls.h"

namespace ambio::platform::PluginCrashTrap {

// Handles SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT: the labels of the plug-ins to blame are
// added, a line each, to the end of the file at markPath. The handler runs on the thread's
// alternate signal stack, so a stack overflow is caught too: from now on every thread that
// enters a plug-in and has none gets one. The first call installs; later calls change nothing.
void install(const std::string& markPath);

// Adds the label and a line break to the end of the mark file at path. Async-signal-safe.
void appendToMark(const char* path, const char* label) noexcept;

// Marks the calling thread as running the labelled plug-in's code while it lives. The label
// must outlive it. Scopes nest; the innermost label counts. Each scope whose label differs from
// the one around it is a call the hang watch follows.
class Inside {
 public:
  explicit Inside(const char* label, PluginCalls::Kind kind = PluginCalls::Kind::control) noexcept;
  ~Inside();
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  const char* outer_;
  int call_ = -1;
};

// The label of the plug-in the calling thread is inside; none outside every plug-in.
const char* current() noexcept;

// Names the shared library that holds `addressInside` (a plug-in's descriptor) by `label`
// until unregisterLibrary(): a crash on a thread outside every Inside scope whose faulting
// instruction lies in that library is blamed on the label. The label must outlive the
// registration. Returns a handle, or -1 when the library is not found or the table is full.
// Not for the real-time thread.
int registerLibrary(const void* addressInside, const char* label);
void unregisterLibrary(int handle) noexcept;

}  // namespace ambio::platform::PluginCrashTrap
