#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/sync/UnfairLock.h"

TEST(UnfairLock, ExcludesConcurrentWriters) {
  ambio::platform::UnfairLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100000; ++i) lock.withLock([&] { ++counter; });
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 400000);
}
