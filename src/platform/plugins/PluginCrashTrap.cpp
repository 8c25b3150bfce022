// The handler runs inside a crashing process: it calls only async-signal-safe functions (open,
// write, close, sigaction, raise), allocates nothing and reads only what install() and
// registerLibrary() prepared. It finds the faulting instruction in the signal's context rather
// than asking dladdr, which takes the dynamic loader's lock.
#include "platform/plugins/PluginCrashTrap.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace ambio::platform::PluginCrashTrap {

namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Initial-exec, so that reading them in the handler (and in Inside on the real-time thread)
// never calls into the dynamic loader.
thread_local const char* tInside __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool tStackLooked __attribute__((tls_model("initial-exec"))) = false;

char markPath[PATH_MAX] = {};
std::array<struct sigaction, kFatalSignals.size()> replaced{};
std::atomic<bool> installed{false};

// ---- alternate signal stacks ----------------------------------------------------------------

// The handler needs little; a sanitizer's report, run on the same stack after it, needs more.
constexpr std::size_t kAltStackBytes = 64 * 1024;
// Threads inside plug-ins at once: main, render, loads, workers. Past this many, a thread goes
// without (a stack overflow there is then not caught).
constexpr int kAltStacks = 64;

std::atomic<char*> altStackMemory{nullptr};
std::array<std::atomic<bool>, kAltStacks> altStackTaken{};
pthread_key_t altStackKey;

// Run as a thread that got a stack from the pool ends: the stack goes back to the pool.
void returnAltStack(void* value) {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  altStackTaken[reinterpret_cast<std::uintptr_t>(value) - 1].store(false, std::memory_order_release);
}

void makeAltStackPool() {
  void* memory = ::mmap(nullptr, kAltStackBytes * kAltStacks, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED || ::pthread_key_create(&altStackKey, returnAltStack) != 0) return;
  altStackMemory.store(static_cast<char*>(memory), std::memory_order_release);
}

// Once per thread: a thread without an alternate stack (a sanitizer gives each thread its own)
// takes one from the pool.
void giveThreadAnAltStack() noexcept {
  tStackLooked = true;
  char* memory = altStackMemory.load(std::memory_order_acquire);
  if (!memory) return;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  for (int i = 0; i < kAltStacks; ++i) {
    if (altStackTaken[i].load(std::memory_order_relaxed) ||
        altStackTaken[i].exchange(true, std::memory_order_acquire))
      continue;
    stack_t stack{};
    stack.ss_sp = memory + static_cast<std::size_t>(i) * kAltStackBytes;
    stack.ss_size = kAltStackBytes;
    if (::sigaltstack(&stack, nullptr) != 0 ||
        ::pthread_setspecific(altStackKey, reinterpret_cast<void*>(static_cast<std::uintptr_t>(i) + 1)) != 0) {
      altStackTaken[i].store(false, std::memory_order_release);
      return;
    }
    return;
  }
}

// ---- plug-in libraries ----------------------------------------------------------------------

constexpr int kLibraries = 64;

struct Library {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> start{0}, end{0};
  std::atomic<const char*> label{nullptr};  // none while the entry is being filled or emptied
};
std::array<Library, kLibraries> libraries;

struct Extent {
  std::uintptr_t base = 0;
  std::uintptr_t start = UINTPTR_MAX, end = 0;
};

// The address range of the loaded object whose base dladdr found: its loadable segments.
int measureObject(dl_phdr_info* info, std::size_t, void* data) {
  auto* extent = static_cast<Extent*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
    extent->start = std::min<std::uintptr_t>(extent->start, from);
    extent->end = std::max<std::uintptr_t>(extent->end, from + segment.p_memsz);
  }
  if (extent->start <= extent->base && extent->base < extent->end) return 1;  // found
  *extent = Extent{extent->base};
  return 0;
}

std::uintptr_t faultingInstruction(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// ---- the handler ----------------------------------------------------------------------------

void blame(void* context) {
  if (const char* label = tInside) {
    appendToMark(markPath, label);
    return;
  }
  const std::uintptr_t pc = faultingInstruction(context);
  if (pc == 0) return;
  for (Library& library : libraries) {
    const char* label = library.label.load(std::memory_order_acquire);
    if (label && library.start.load(std::memory_order_relaxed) <= pc && pc < library.end.load(std::memory_order_relaxed))
      appendToMark(markPath, label);
  }
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
  blame(context);
  // Every one of them, so that what follows (a sanitizer's report ending in abort) is not
  // blamed a second time.
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &replaced[i], nullptr);
  // A fault raised by the processor happens again when the handler returns, now under the
  // handler it replaced; a signal sent by a process (abort's included) is sent again.
  if (info->si_code <= 0) ::raise(signal);
}

}  // namespace

void appendToMark(const char* path, const char* label) noexcept {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // One write, so that lines from two threads never interleave.
  char line[PATH_MAX];
  const std::size_t length = std::min(std::strlen(label), sizeof line - 1);
  std::memcpy(line, label, length);
  line[length] = '\n';
  [[maybe_unused]] auto written = ::write(fd, line, length + 1);
  ::close(fd);
}

void install(const std::string& path) {
  if (path.size() >= sizeof(markPath) || installed.exchange(true)) return;
  std::memcpy(markPath, path.c_str(), path.size() + 1);
  makeAltStackPool();
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &action, &replaced[i]);
}

Inside::Inside(const char* label, PluginCalls::Kind kind) noexcept : outer_(tInside) {
  if (!tStackLooked) giveThreadAnAltStack();
  if (label && label != outer_) call_ = PluginCalls::enter(label, kind);
  tInside = label;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

Inside::~Inside() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tInside = outer_;
  PluginCalls::leave(call_);
}

const char* current() noexcept { return tInside; }

int registerLibrary(const void* addressInside, const char* label) {
  Dl_info info{};
  if (!label || !::dladdr(addressInside, &info) || !info.dli_fbase) return -1;
  Extent extent{reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
  if (::dl_iterate_phdr(measureObject, &extent) != 1) return -1;
  for (int i = 0; i < kLibraries; ++i) {
    Library& library = libraries[i];
    if (library.taken.exchange(true, std::memory_order_acquire)) continue;
    library.start.store(extent.start, std::memory_order_relaxed);
    library.end.store(extent.end, std::memory_order_relaxed);
    library.label.store(label, std::memory_order_release);
    return i;
  }
  return -1;
}

void unregisterLibrary(int handle) noexcept {
  if (handle < 0 || handle >= kLibraries) return;
  libraries[handle].label.store(nullptr, std::memory_order_release);
  libraries[handle].taken.store(false, std::memory_order_release);
}

}  // namespace ambio::platform::PluginCrashTrap
