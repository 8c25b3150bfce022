#pragma once
// A serial dispatch queue: one worker thread runs queued work one item at a time, in the
// order of its due time (then of submission). Delays are measured on the system Clock.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "platform/time/Clock.h"

namespace ambio::platform {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs what is already due, drops delayed work that is not, and joins the worker.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  void async(std::function<void()> work);
  void asyncAfter(Clock::HostNs delay, std::function<void()> work);
  // Runs work on the queue and waits for it. Never call from the queue itself.
  void sync(const std::function<void()>& work);

  bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

  // Whether any queue of the process is running work or has work due now (delayed work whose
  // time has not come does not count): what a test waits on before it looks at the results.
  static bool anyWorkDue();

 private:
  struct Item {
    Clock::HostNs due;
    std::uint64_t order;
    std::function<void()> work;
  };
  struct Later {
    bool operator()(const Item& a, const Item& b) const {
      return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
  };

  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::priority_queue<Item, std::vector<Item>, Later> items_;
  std::uint64_t nextOrder_ = 0;
  bool stopping_ = false;
  bool running_ = false;  // mutex_
  std::thread worker_;
};

}  // namespace ambio::platform
