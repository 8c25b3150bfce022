// The table is read like a sequence lock: an entry's generation is odd while it holds a call
// and even while its fields are being written; a reader takes the generation, the fields and
// the generation again, and keeps what it read only when both are the same odd number. Every
// field is an atomic, so a torn read is thrown away rather than being a data race.
//
// The fences are the sequence lock's own: the writer's release fence keeps the new fields' stores
// after the even generation that opened the rewrite, and the reader's acquire fence keeps its
// field loads before its second look at the generation. Without the first, a reader on a weakly
// ordered processor could see the next call's label and still the earlier call's generation, and
// time (or blame) the wrong call.
#include "platform/plugins/PluginCalls.h"

#include <array>
#include <atomic>
#include <cstring>

namespace ambio::platform::PluginCalls {

namespace {

constexpr std::size_t kLabelWords = (kLabelBytes + 1) / sizeof(std::uint64_t);

// Only the thread that took an entry writes it, so its generation moves by plain stores.
struct Entry {
  std::atomic<bool> taken{false};
  std::atomic<std::uint64_t> generation{0};
  std::atomic<Kind> kind{Kind::control};
  std::atomic<pthread_t> thread{};
  std::array<std::atomic<std::uint64_t>, kLabelWords> label{};
};

std::array<Entry, kEntries> table;

}  // namespace

int enter(const char* label, Kind kind) noexcept {
  for (int i = 0; i < kEntries; ++i) {
    Entry& e = table[i];
    if (e.taken.load(std::memory_order_relaxed) || e.taken.exchange(true, std::memory_order_acquire)) continue;
    // The claim follows the last leave(), so the generation is even here.
    std::atomic_thread_fence(std::memory_order_release);
    std::array<char, kLabelWords * sizeof(std::uint64_t)> text{};
    std::strncpy(text.data(), label, kLabelBytes);
    for (std::size_t w = 0; w < kLabelWords; ++w) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + w * sizeof word, sizeof word);
      e.label[w].store(word, std::memory_order_relaxed);
    }
    e.kind.store(kind, std::memory_order_relaxed);
    e.thread.store(::pthread_self(), std::memory_order_relaxed);
    // Odd: the call is published.
    e.generation.store(e.generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    return i;
  }
  return -1;
}

void leave(int entry) noexcept {
  if (entry < 0 || entry >= kEntries) return;
  Entry& e = table[entry];
  e.generation.store(e.generation.load(std::memory_order_relaxed) + 1, std::memory_order_release);  // even
  e.taken.store(false, std::memory_order_release);
}

std::vector<Call> underWay() {
  std::vector<Call> calls;
  for (int i = 0; i < kEntries; ++i) {
    Entry& e = table[i];
    const std::uint64_t before = e.generation.load(std::memory_order_acquire);
    if (before % 2 == 0) continue;
    Call call{i, before, e.kind.load(std::memory_order_relaxed), {}, e.thread.load(std::memory_order_relaxed)};
    std::array<char, kLabelWords * sizeof(std::uint64_t)> text{};
    for (std::size_t w = 0; w < kLabelWords; ++w) {
      const std::uint64_t word = e.label[w].load(std::memory_order_relaxed);
      std::memcpy(text.data() + w * sizeof word, &word, sizeof word);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (e.generation.load(std::memory_order_relaxed) != before) continue;
    call.label.assign(text.data(), ::strnlen(text.data(), kLabelBytes));
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace ambio::platform::PluginCalls
