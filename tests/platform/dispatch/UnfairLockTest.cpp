#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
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

namespace {

// The scheduling priority the kernel runs a thread at now, from /proc (field 18 of stat: 20 +
// nice for an ordinary thread, -1 - the real-time priority for a real-time one).
int effectivePriority(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 18 && fields >> field; ++i) {
  }
  return std::stoi(field);
}

struct Waiter {
  ambio::platform::UnfairLock* lock;
  std::atomic<bool> done{false};
};

void* waitForTheLock(void* data) {
  auto* w = static_cast<Waiter*>(data);
  w->lock->lock();
  w->lock->unlock();
  w->done = true;
  return nullptr;
}

}  // namespace

// An ordinary thread holds the lock; a real-time thread on the same processor wants it. The
// real-time thread must not keep the processor spinning: it sleeps, and the holder runs at its
// priority until it lets go.
TEST(UnfairLock, ARealTimeWaiterLendsTheHolderItsPriority) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  std::thread holder([&] {
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    ambio::platform::UnfairLock lock;
    Waiter waiter{&lock};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attributes, SCHED_FIFO);
    sched_param param{};
    param.sched_priority = 10;
    pthread_attr_setschedparam(&attributes, &param);
    pthread_attr_setaffinity_np(&attributes, sizeof one, &one);
    lock.lock();
    pthread_t thread;
    if (pthread_create(&thread, &attributes, waitForTheLock, &waiter) != 0) {
      lock.unlock();
      pthread_attr_destroy(&attributes);
      GTEST_SKIP() << "no real-time thread allowed here";
    }
    pthread_attr_destroy(&attributes);
    // The waiter, real-time on this processor, ran first and now waits: this thread runs again
    // only because it does not spin, and at the waiter's priority.
    const int priority = effectivePriority(static_cast<pid_t>(::gettid()));
    lock.unlock();
    pthread_join(thread, nullptr);
    EXPECT_TRUE(waiter.done);
    EXPECT_EQ(priority, -1 - 10) << "the holder ran at its own priority while a real-time thread waited";
  });
  holder.join();
}
