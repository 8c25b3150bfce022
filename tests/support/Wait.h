#pragma once
// Waiting for what another thread does (a device's cycles, a queue's work), never for a fixed
// time: polls the condition until it holds, bounded in real time so that a fault shows as a
// failed check rather than a hung test.
#include <chrono>
#include <functional>
#include <thread>

namespace ambio::test {

inline bool waitFor(const std::function<bool()>& condition, int limitMs = 10'000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // the poll's interval, not a wait
  }
  return true;
}

}  // namespace ambio::test
