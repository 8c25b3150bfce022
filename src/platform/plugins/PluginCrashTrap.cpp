// The handler runs inside a crashing process: it calls only async-signal-safe functions (open,
// write, close, sigaction, raise), allocates nothing and reads only what install() and
// registerLibrary() prepared. It finds the faulting instruction in the signal's context rather
// than asking dladdr, which takes the dynamic loader's lock.
#include "platform/plugins/PluginCrashTrap.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "platform/plugins/SignalStacks.h"

namespace ambio::platform::PluginCrashTrap {

namespace {

constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Initial-exec, so that reading them in the handler (and in Inside on the real-time thread)
// never calls into the dynamic loader.
thread_local const char* tInside __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local bool tStackLooked __attribute__((tls_model("initial-exec"))) = false;

// Who started the thread. `unknown` is a thread that did not start through this process's
// pthread_create (the main thread until install(), or one a plug-in made some other way).
enum class Origin : unsigned char { unknown, application, plugin };
thread_local Origin tOrigin __attribute__((tls_model("initial-exec"))) = Origin::unknown;
thread_local char tOwner[kOwnerBytes + 1] __attribute__((tls_model("initial-exec"))) = {};

char markPath[PATH_MAX] = {};
std::array<struct sigaction, kFatalSignals.size()> replaced{};
std::atomic<bool> installed{false};
std::atomic<bool> trapping{false};  // install() has ended: threads are given alternate stacks
bool threadStartsSeen = false;      // set by install()

// ---- plug-in libraries ----------------------------------------------------------------------

// Loaded units, hung ones included (they are never freed, so they keep their entry).
constexpr int kLibraries = 128;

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

// Marks every registered unit whose library holds pc, or every one when pc is 0; true when it
// marked any.
bool blameLibraries(std::uintptr_t pc) {
  bool blamed = false;
  for (Library& library : libraries) {
    const char* label = library.label.load(std::memory_order_acquire);
    if (!label) continue;
    if (pc != 0 && !(library.start.load(std::memory_order_relaxed) <= pc && pc < library.end.load(std::memory_order_relaxed)))
      continue;
    appendToMark(markPath, label);
    blamed = true;
  }
  return blamed;
}

void blame(void* context) {
  if (const char* label = tInside) {
    appendToMark(markPath, label);
    return;
  }
  if (tOrigin == Origin::plugin) {
    appendToMark(markPath, tOwner);
    return;
  }
  const std::uintptr_t pc = faultingInstruction(context);
  if (pc != 0 && blameLibraries(pc)) return;
  // A thread of no known origin, crashing outside every plug-in's code: it may be a plug-in's
  // all the same, and there is no telling which.
  if (tOrigin == Origin::unknown && threadStartsSeen) blameLibraries(0);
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
  threadStartsSeen = seesThreadStarts();
  if (tOrigin == Origin::unknown) tOrigin = Origin::application;
  SignalStacks::makePool();
  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &action, &replaced[i]);
  trapping.store(true, std::memory_order_release);
}

Inside::Inside(const char* label, PluginCalls::Kind kind) noexcept : outer_(tInside) {
  if (!tStackLooked && trapping.load(std::memory_order_acquire)) {
    tStackLooked = true;
    SignalStacks::giveThisThreadOne();
  }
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

void ownerOfNewThread(char* owner) noexcept {
  const char* label = tInside ? tInside : tOrigin == Origin::plugin ? tOwner : "";
  std::strncpy(owner, label, kOwnerBytes);
  owner[kOwnerBytes] = '\0';
}

void adoptThread(const char* owner) noexcept {
  if (!owner || owner[0] == '\0') {
    tOrigin = Origin::application;
    return;
  }
  std::strncpy(tOwner, owner, kOwnerBytes);
  tOwner[kOwnerBytes] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tOrigin = Origin::plugin;
  if (trapping.load(std::memory_order_acquire)) {
    tStackLooked = true;
    SignalStacks::giveThisThreadOne();
  }
}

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
