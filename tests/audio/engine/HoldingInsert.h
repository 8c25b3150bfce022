#pragma once
// For the tests of a plug-in that does not return: an insert that holds its caller inside
// process() until the test lets it go, as a hung plug-in does; one that notices two threads
// inside it at once; and a rescue that lets a held call go should the test's own call wait on it.
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "audio/render/RenderInsert.h"
#include "support/Wait.h"

namespace ambio::test {

// Doubles the samples. Its next call after hold() keeps its caller inside until letGo().
class HoldingInsert final : public RenderInsert {
 public:
  void process(float* samples, int frames) noexcept override {
    std::unique_lock lock(mutex_);
    ++calls_;
    if (holdNext_) {
      holdNext_ = false;
      holding_ = true;
      heldThread_ = ::gettid();
      changed_.notify_all();
      changed_.wait(lock, [this] { return !holding_; });
    }
    for (int i = 0; i < frames; ++i) samples[i] *= 2.0f;
  }

  void hold() {
    std::lock_guard lock(mutex_);
    holdNext_ = true;
  }
  bool waitUntilHeld(int limitMs = 10'000) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return holding_; });
  }
  void letGo() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  pid_t heldThread() const {
    std::lock_guard lock(mutex_);
    return heldThread_;
  }

  ~HoldingInsert() override { letGo(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool holdNext_ = false;
  bool holding_ = false;
  int calls_ = 0;
  pid_t heldThread_ = 0;
};

// Adds 1 to every sample; counts its calls and the threads that made them, and whether two were
// ever inside at once.
class WatchedInsert final : public RenderInsert {
 public:
  void process(float* samples, int frames) noexcept override {
    if (inside_.exchange(true)) overlapped_ = true;
    for (int i = 0; i < frames; ++i) samples[i] += 1.0f;
    {
      std::lock_guard lock(mutex_);
      threads_.insert(::gettid());
    }
    ++calls_;
    inside_ = false;
  }
  int calls() const { return calls_; }
  bool overlapped() const { return overlapped_; }
  std::set<pid_t> threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::atomic<bool> inside_{false}, overlapped_{false};
  std::atomic<int> calls_{0};
  mutable std::mutex mutex_;
  std::set<pid_t> threads_;
};

// Runs `letGo` should the call under watch (from the rescue's making to finish()) not return
// within ten seconds, so that a fault shows as a failed check instead of a hung test.
class Rescue {
 public:
  explicit Rescue(std::function<void()> letGo)
      : thread_([this, letGo = std::move(letGo)] {
          if (done_.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            rescued_ = true;
            letGo();
          }
        }) {}
  ~Rescue() { finish(); }
  // The call under watch returned; true when it did so by itself.
  bool finish() {
    if (thread_.joinable()) {
      done_.set_value();
      thread_.join();
    }
    return !rescued_;
  }

 private:
  std::promise<void> done_;
  std::atomic<bool> rescued_{false};
  std::thread thread_;
};

}  // namespace ambio::test
