// Each stack is a slot of [guard page][kStackBytes], the guard at the low end since stacks grow
// down. Taking and giving back use only system calls and atomics: no allocation, no lock.
#include "platform/plugins/SignalStacks.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

namespace ambio::platform::SignalStacks {

namespace {

std::size_t pageBytes = 4096;  // set before `ready`
std::atomic<bool> made{false};
std::atomic<bool> ready{false};
pthread_key_t stackKey;
std::atomic<char*> pool{nullptr};
std::array<std::atomic<bool>, kPooled> taken{};

std::size_t slotBytes() { return pageBytes + kStackBytes; }

// A mapping of `slots` slots, each with its guard page made inaccessible; null when it fails.
char* mapSlots(int slots) {
  const std::size_t bytes = slotBytes() * static_cast<std::size_t>(slots);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                        -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  auto* base = static_cast<char*>(memory);
  for (int i = 0; i < slots; ++i) {
    if (::mprotect(base + slotBytes() * static_cast<std::size_t>(i), pageBytes, PROT_NONE) != 0) {
      ::munmap(memory, bytes);
      return nullptr;
    }
  }
  return base;
}

// The usable part of a slot: past its guard page.
char* claim() {
  if (char* base = pool.load(std::memory_order_acquire)) {
    for (int i = 0; i < kPooled; ++i) {
      if (taken[i].load(std::memory_order_relaxed) || taken[i].exchange(true, std::memory_order_acquire)) continue;
      return base + slotBytes() * static_cast<std::size_t>(i) + pageBytes;
    }
  }
  char* own = mapSlots(1);
  return own ? own + pageBytes : nullptr;
}

void release(char* stack) {
  char* base = pool.load(std::memory_order_acquire);
  if (base && stack > base && stack < base + slotBytes() * kPooled) {
    taken[static_cast<std::size_t>(stack - base) / slotBytes()].store(false, std::memory_order_release);
    return;
  }
  ::munmap(stack - pageBytes, slotBytes());
}

// Run as a thread that took a stack ends.
void giveBack(void* stack) {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  release(static_cast<char*>(stack));
}

}  // namespace

void makePool() {
  if (made.exchange(true)) return;
  if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) pageBytes = static_cast<std::size_t>(page);
  if (::pthread_key_create(&stackKey, giveBack) != 0) return;
  // Without the pool (no memory for it now), each thread maps its own.
  pool.store(mapSlots(kPooled), std::memory_order_release);
  ready.store(true, std::memory_order_release);
}

bool giveThisThreadOne() noexcept {
  if (!ready.load(std::memory_order_acquire)) return false;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0) return false;
  if (!(current.ss_flags & SS_DISABLE)) return true;
  char* stack = claim();
  if (!stack) return false;
  stack_t mine{};
  mine.ss_sp = stack;
  mine.ss_size = kStackBytes;
  if (::sigaltstack(&mine, nullptr) != 0) {
    release(stack);
    return false;
  }
  if (::pthread_setspecific(stackKey, stack) != 0) {
    giveBack(stack);
    return false;
  }
  return true;
}

Extent ofThisThread() noexcept {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE)) return {};
  return {static_cast<const char*>(current.ss_sp), current.ss_size};
}

}  // namespace ambio::platform::SignalStacks
