/*
 * Checks a queue that runs work one piece at a time on its own thread, in order of due time, and
 * drops work not yet due when destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/dispatch/SerialQueue.h"

using ambio::platform::Clock;
using ambio::platform::SerialQueue;

TEST(SerialQueue, RunsWorkInDueOrderOneAtATime) {
  std::vector<int> order;
  std::mutex m;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  {
    SerialQueue queue("test.serial");
    auto record = [&](int n) {
      return [&, n] {
        // fetch_add returns the count before the increment, so anything but 0 means another piece
        // was still running.
        if (running.fetch_add(1) != 0) overlapped = true;
        { std::lock_guard l(m); order.push_back(n); }
        running.fetch_sub(1);
      };
    };
    // Queued first but due last: 3 must still come after 1 and 2.
    queue.asyncAfter(Clock::fromMilliseconds(30), record(3));
    queue.async(record(1));
    queue.async(record(2));
    queue.sync([] {});
    Clock::sleepFor(Clock::fromMilliseconds(60));
    queue.sync([] {});
  }
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, DropsDelayedWorkWhenDestroyed) {
  std::atomic<bool> ran{false};
  {
    SerialQueue queue("test.drop");
    queue.asyncAfter(Clock::fromSeconds(60), [&] { ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST(SerialQueue, KnowsItsOwnThread) {
  SerialQueue queue("test.current");
  bool inside = false;
  queue.sync([&] { inside = queue.isCurrent(); });
  EXPECT_TRUE(inside);
  EXPECT_FALSE(queue.isCurrent());
}
