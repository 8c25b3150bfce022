#pragma once
// Which plug-in's code each thread is running, and a handler of fatal signals that writes it
// down. Plug-ins run in process, so one that crashes takes the application with it; the label
// it leaves behind (the caller's choice: the slot's identifier) lets the next start keep that
// plug-in out instead of crashing again. The process still ends as it would have: the handler
// writes one line, puts back the handler it replaced and lets the fault happen again.
//
// Inside is real-time safe: its constructor and destructor store to a thread-local variable.
#include <string>

namespace ambio::platform::PluginCrashTrap {

// Handles SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT: when the thread they hit is inside a
// plug-in, its label and a line break replace the contents of the file at markPath. The first
// call installs; later calls change nothing.
void install(const std::string& markPath);

// Marks the calling thread as running the labelled plug-in's code while it lives. The label
// must outlive it. Scopes nest; the innermost label counts.
class Inside {
 public:
  explicit Inside(const char* label) noexcept;
  ~Inside();
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  const char* outer_;
};

// The label of the plug-in the calling thread is inside; none outside every plug-in.
const char* current() noexcept;

}  // namespace ambio::platform::PluginCrashTrap
