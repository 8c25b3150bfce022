// The handler runs inside a crashing process: it calls only async-signal-safe functions (open,
// write, close, sigaction, raise), allocates nothing and reads only what install() prepared.
#include "platform/plugins/PluginCrashTrap.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace ambio::platform::PluginCrashTrap {

namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Initial-exec, so that reading it in the handler never calls into the dynamic loader.
thread_local const char* tInside __attribute__((tls_model("initial-exec"))) = nullptr;

char markPath[PATH_MAX] = {};
std::array<struct sigaction, kFatalSignals.size()> replaced{};
std::atomic<bool> installed{false};

void writeMark(const char* label) {
  const int fd = ::open(markPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] auto a = ::write(fd, label, std::strlen(label));
  [[maybe_unused]] auto b = ::write(fd, "\n", 1);
  ::close(fd);
}

void onFatalSignal(int signal, siginfo_t* info, void*) {
  if (const char* label = tInside) writeMark(label);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i] == signal) ::sigaction(signal, &replaced[i], nullptr);
  // A fault raised by the processor happens again when the handler returns, now under the
  // handler it replaced; a signal sent by a process (abort's included) is sent again.
  if (info->si_code <= 0) ::raise(signal);
}

}  // namespace

void install(const std::string& path) {
  if (path.size() >= sizeof(markPath) || installed.exchange(true)) return;
  std::memcpy(markPath, path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  sigemptyset(&action.sa_mask);
  // On the thread's alternate stack where it has one, so that a stack overflow is caught too.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &action, &replaced[i]);
}

Inside::Inside(const char* label) noexcept : outer_(tInside) {
  tInside = label;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

Inside::~Inside() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tInside = outer_;
}

const char* current() noexcept { return tInside; }

}  // namespace ambio::platform::PluginCrashTrap
