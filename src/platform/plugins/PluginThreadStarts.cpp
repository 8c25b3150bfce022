// This process's pthread_create: every thread starts through it, so the crash trap knows who
// started each thread. A thread started while a plug-in call is under way on the calling thread
// (or by a thread such a call started) belongs to that plug-in; any other thread is the
// application's. A crash on a plug-in's thread is then blamed on the plug-in whose call started
// it, wherever it happens (inside the C library too), and a plug-in's thread is given an
// alternate signal stack as it starts, so that a stack overflow there is caught.
//
// Why the start and not a walk of the crashing stack: plug-ins are built without frame
// pointers and a signal handler may not unwind (the unwinder locks and allocates); a scan of the
// stack for return addresses guesses. The owner, recorded where the thread is made, is known for
// certain, and tells two units of one library apart.
//
// The definition lies in the executable, which the dynamic linker searches first, so it stands
// in for the C library's for every library of the process, plug-ins and those they use
// (libstdc++'s std::thread included); the link exports it (src/CMakeLists.txt). It hands the
// start over to the next definition in the search order: the C library's, or a sanitizer's
// that wraps it. A clang build whose sanitizer runtime is linked into the executable has no next
// definition to hand over to without losing the sanitizer's, and goes without.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/plugins/PluginCrashTrap.h"

#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define AMBIO_THREAD_STARTS_UNSEEN 1
#endif
#endif

namespace ambio::platform::PluginCrashTrap {

#ifdef AMBIO_THREAD_STARTS_UNSEEN

bool seesThreadStarts() noexcept { return false; }

}  // namespace ambio::platform::PluginCrashTrap

#else

bool seesThreadStarts() noexcept { return true; }

}  // namespace ambio::platform::PluginCrashTrap

namespace {

using namespace ambio::platform;

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

Create nextCreate() {
  static std::atomic<Create> next{nullptr};
  Create found = next.load(std::memory_order_acquire);
  if (!found) {
    found = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    next.store(found, std::memory_order_release);
  }
  return found;
}

struct Start {
  void* (*routine)(void*);
  void* argument;
  char owner[PluginCrashTrap::kOwnerBytes + 1];
};

// Not noexcept: a thread that ends with pthread_exit or is cancelled unwinds through it.
void* startThread(void* data) {
  const Start start = *static_cast<Start*>(data);
  std::free(data);
  PluginCrashTrap::adoptThread(start.owner);
  return start.routine(start.argument);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) noexcept {
  const Create create = nextCreate();
  if (!create) return EAGAIN;
  auto* start = static_cast<Start*>(std::malloc(sizeof(Start)));
  if (!start) return EAGAIN;
  start->routine = routine;
  start->argument = argument;
  PluginCrashTrap::ownerOfNewThread(start->owner);
  const int status = create(thread, attributes, startThread, start);
  if (status != 0) std::free(start);
  return status;
}

#endif
