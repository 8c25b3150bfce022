#pragma once
// Which plug-in's code each thread is running, and a handler of fatal signals that writes it
// down. Plug-ins run in process, so one that crashes takes the application with it; the label
// it leaves behind (the caller's choice: the slot's identifier) lets the next start keep that
// plug-in out instead of crashing again. The process still ends as it would have: the handler
// writes its lines, puts back the handler it replaced and lets the fault happen again.
//
// Whom a crash is blamed on, by the thread it hits:
// - a thread inside a plug-in call (Inside): that plug-in;
// - a thread started while a plug-in call was under way, or by such a thread (a plug-in's own
//   thread, known because this process's pthread_create is the trap's: see
//   PluginThreadStarts.cpp): the plug-in whose call started it, wherever it crashes, in the C
//   library too;
// - any other thread whose faulting instruction lies in a plug-in's library (registerLibrary):
//   every unit of that library;
// - a thread the application started, crashing in code of its own: nobody;
// - a thread that was not started through pthread_create (none of the above can be told): every
//   plug-in loaded, rather than crash again at every start.
// Plug-ins' own threads are given an alternate signal stack as they start, so a stack overflow
// there is caught too.
//
// Inside is real-time safe: it stores to thread-local variables and registers the call with
// PluginCalls; the first time on a thread it may also give the thread an alternate signal stack
// (SignalStacks: no allocation).
#include <string>

#include "platform/plugins/PluginCalls.h"

namespace ambio::platform::PluginCrashTrap {

// Handles SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT: the labels of the plug-ins to blame are
// added, a line each, to the end of the file at markPath. The handler runs on the thread's
// alternate signal stack, so a stack overflow is caught too: from now on every thread that
// enters a plug-in or that a plug-in starts, and has none, gets one. The calling thread counts
// as the application's. The first call installs; later calls change nothing.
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
// instruction lies in that library is blamed on the label, and so is a crash that cannot be
// told (above) while it is registered. The label must outlive the registration. Returns a
// handle, or -1 when the library is not found or the table is full. Not for the real-time
// thread.
int registerLibrary(const void* addressInside, const char* label);
void unregisterLibrary(int handle) noexcept;

// ---- for the thread starts (PluginThreadStarts.cpp) -------------------------------------------

// A thread's owner is kept up to this many bytes, as a call's label is.
inline constexpr std::size_t kOwnerBytes = PluginCalls::kLabelBytes;

// Whether the threads started in this process go through the trap's pthread_create (false in a
// build whose sanitizer runtime is linked into the executable and cannot be stepped around).
bool seesThreadStarts() noexcept;

// The owner a thread started now gets: the label of the plug-in the calling thread is inside,
// or that owns it; empty for the application. Written into `owner` (kOwnerBytes + 1 bytes).
void ownerOfNewThread(char* owner) noexcept;
// Called first on a thread as it starts: marks it the application's (an empty owner) or the
// plug-in's, and gives a plug-in's thread an alternate signal stack once the trap is installed.
void adoptThread(const char* owner) noexcept;

}  // namespace ambio::platform::PluginCrashTrap
