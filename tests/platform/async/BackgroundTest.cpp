/*
 * Exercises inBackground() from inside jobs: the thread the work runs on, how its value or
 * exception comes back, and what a waiting job sees when it is cancelled or loses its owner. The
 * tests start a job whose coroutine awaits the work, then turn the event loop until the job is
 * finished. Where the order matters, the work blocks on a promise that the test fulfils. That work
 * writes into an object on the test's stack, so a test must see it end before it returns.
 */
#include <QThread>
#include <future>
#include <stdexcept>

#include "AsyncTesting.h"
#include "platform/async/Background.h"

namespace ambio::platform {
namespace {

using testing::runUntil;
using Background = testing::AsyncTest;

TEST_F(Background, WorkRunsOffTheMainThreadAndTheJobResumesOnIt) {
  QThread* const main = QThread::currentThread();
  QThread* workThread = nullptr;
  QThread* resumedOn = nullptr;
  int value = 0;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    value = co_await inBackground(token, [&workThread] {
      workThread = QThread::currentThread();
      return 42;
    });
    resumedOn = QThread::currentThread();
  });
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_EQ(value, 42);
  EXPECT_NE(workThread, main);
  EXPECT_EQ(resumedOn, main);
}

TEST_F(Background, HandsBackMoveOnlyValuesAndRunsVoidWork) {
  std::unique_ptr<std::string> instance;
  std::atomic<bool> voidRan{false};
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    auto loaded = co_await inBackground(token, [] { return std::make_unique<std::string>("ecualizador"); });
    instance = std::move(loaded);
    co_await inBackground(token, [&voidRan] { voidRan = true; });
  });
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  ASSERT_TRUE(instance);
  EXPECT_EQ(*instance, "ecualizador");
  EXPECT_TRUE(voidRan);
}

TEST_F(Background, ExceptionOfTheWorkReachesTheJob) {
  std::string caught;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    try {
      co_await inBackground(token, [] { throw std::runtime_error("No se detectó la señal en el micrófono."); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_EQ(caught, "No se detectó la señal en el micrófono.");
}

// The work is held back until the test lets it go, so the cancellation surely comes first.
struct HeldWork {
  std::promise<void> release;
  // Shared, because every callable from work() holds its own copy of the gate and std::function
  // accepts only copyable callables.
  std::shared_future<void> released = release.get_future().share();
  // Atomic, since the work sets it on another thread while the test polls it.
  std::atomic<bool> finished{false};
  // The callable copies the gate but reaches finished through this, so the HeldWork must outlive
  // it.
  auto work(int value) {
    return [this, value, gate = released] {
      gate.wait();
      finished = true;
      return value;
    };
  }
};

TEST_F(Background, CancelledWaiterStopsAtOnceAndNeverRunsItsLaterCode) {
  HeldWork held;
  bool later = false;
  bool cancelled = false;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    try {
      co_await inBackground(token, held.work(1));
      later = true;
    } catch (const Cancelled&) {
      cancelled = true;
    }
  });
  // Gives the job its turns to reach the await, so the cancellation meets a wait already under
  // way.
  testing::drainEvents();
  job.cancel();
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_TRUE(cancelled);
  // The job is over while its work still blocks at the gate, so the cancellation itself ended the
  // wait.
  EXPECT_FALSE(held.finished);
  held.release.set_value();
  // Only once the work has ended could a late result resume the job, so later is checked after
  // this.
  ASSERT_TRUE(runUntil([&] { return held.finished.load(); }));
  testing::drainEvents();
  EXPECT_FALSE(later);
}

TEST_F(Background, WaitUntilDoneKeepsTheResultOfACancelledJob) {
  HeldWork held;
  int value = 0;
  bool threwLater = false;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    value = co_await inBackground(token, held.work(5), BackgroundWait::UntilDone);
    try {
      token.throwIfCancelled();
    } catch (const Cancelled&) {
      threwLater = true;
    }
  });
  testing::drainEvents();
  job.cancel();
  testing::drainEvents();
  // With UntilDone the cancellation does not cut the wait short: the job stays suspended until the
  // work returns 5, and learns of the cancellation at its next check.
  EXPECT_FALSE(job.isFinished());
  held.release.set_value();
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(threwLater);
}

// Both the success and the cancelled path write to result, so either one running after destruction
// would touch freed memory.
class Analyzer : public QObject {
 public:
  void start(std::function<int()> work, BackgroundWait mode) {
    job = Job::start(this, [this, work, mode](JobToken token) -> QCoro::Task<> {
      try {
        const int value = co_await inBackground(token, work, mode);
        result = value;
      } catch (const Cancelled&) {
        result = -1;
      }
    });
  }
  Job job;
  int result = 0;
};

TEST_F(Background, DestroyedOwnerIsNeverWrittenWhenTheWorkEnds) {
  for (auto mode : {BackgroundWait::Cancellable, BackgroundWait::UntilDone}) {
    HeldWork held;
    auto analyzer = std::make_unique<Analyzer>();
    analyzer->start(held.work(9), mode);
    testing::drainEvents();
    // This copy of the handle outlives the analyzer and can still be asked whether the job
    // finished.
    auto job = analyzer->job;
    analyzer.reset();
    held.release.set_value();
    // In the Cancellable mode the job can finish before the work does, and held is destroyed at
    // the end of this round, so both must be over.
    ASSERT_TRUE(runUntil([&] { return job.isFinished() && held.finished; }));
    testing::drainEvents();
  }
}

}  // namespace
}  // namespace ambio::platform
