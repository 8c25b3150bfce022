/*
 * Checks that sleepFor() goes by Clock, and how a sleeping job ends when it is cancelled,
 * restarted or loses its owner. The fixture switches the clock to manual, so time stands still
 * until a test advances it, and the base fixture resets the clock afterwards. Tests drain events
 * first where the job must already be asleep before they act. Workflow adds a counter of runs,
 * with which a cancelled run finds out whether it may still write as the current one.
 */
#include <QObject>
#include <string>
#include <vector>

#include "AsyncTesting.h"
#include "platform/async/RunCounter.h"
#include "platform/async/Sleep.h"

namespace ambio::platform {
namespace {

using testing::runUntil;

class Sleeping : public testing::AsyncTest {
 protected:
  void SetUp() override { Clock::setManual(true); }
};

TEST_F(Sleeping, EndsOnlyOnceTheManualClockPassesTheDeadline) {
  bool woke = false;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    co_await sleepFor(token, Clock::fromSeconds(2));
    woke = true;
  });
  // The deadline is set when the body reaches its sleep; without these turns the 2 s would count
  // from after the first advance.
  testing::drainEvents();
  Clock::advance(Clock::fromSeconds(1.5));
  // At 1.5 s of 2 s the job must still sleep; 50 ms of real time give a wrong wake-up the chance
  // to show.
  EXPECT_FALSE(runUntil([&] { return woke; }, 50));
  // 1.5 s plus 0.5 s lands exactly on the deadline, and reaching it is enough.
  Clock::advance(Clock::fromSeconds(0.5));
  EXPECT_TRUE(runUntil([&] { return woke; }));
  EXPECT_TRUE(runUntil([&] { return job.isFinished(); }));
}

TEST_F(Sleeping, ScaledClockShortensTheRealWait) {
  Clock::setManual(false);
  Clock::setScale(1000);
  bool woke = false;
  // The returned handle is dropped at once, and the job still runs to its end.
  Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    co_await sleepFor(token, Clock::fromSeconds(20));  // 20 ms of real time
    woke = true;
  });
  EXPECT_TRUE(runUntil([&] { return woke; }, 3000));
}

// A model object in the shape of the calibration workflow: a job that sleeps, and a failure path
// that writes into the object unless a newer run has started.
class Workflow : public QObject {
 public:
  void start(std::string name) {
    // The old job's handler runs in a later turn, after begin() has made the new run current, so
    // it finds itself stale and leaves the new run's state alone.
    job.cancel();
    const auto run = runs.begin();
    job = Job::start(this, [this, run, name](JobToken token) { return body(token, run, name); });
  }
  void cancel() {
    job.cancel();
    // Ends the run without starting another, so the cancelled body finds that its run is no longer
    // current.
    runs.end();
  }

  RunCounter runs;
  Job job;
  std::vector<std::string> log;

 private:
  QCoro::Task<> body(JobToken token, RunCounter::Run run, std::string name) {
    try {
      co_await sleepFor(token, Clock::fromSeconds(1));
      log.push_back(name + " measured");
    } catch (const Cancelled&) {
      if (runs.isCurrent(run)) log.push_back(name + " cancelled");
      else log.push_back(name + " stale");
    }
  }
};

TEST_F(Sleeping, CancelledSleepEndsAtOnceAndItsRunCannotWrite) {
  Workflow flow;
  flow.start("a");
  testing::drainEvents();
  flow.cancel();
  ASSERT_TRUE(runUntil([&] { return flow.job.isFinished(); }));  // the clock never moved
  EXPECT_EQ(flow.log, std::vector<std::string>{"a stale"});
}

TEST_F(Sleeping, RestartRightAfterCancelLeavesTheNewRunAlone) {
  Workflow flow;
  flow.start("a");
  testing::drainEvents();
  // start("b") replaces flow.job, so the handle of the first job has to be kept here.
  auto first = flow.job;
  flow.start("b");  // cancels "a" and starts "b" in the same turn
  ASSERT_TRUE(runUntil([&] { return first.isFinished(); }));
  EXPECT_FALSE(flow.job.isFinished());
  Clock::advance(Clock::fromSeconds(1));
  ASSERT_TRUE(runUntil([&] { return flow.job.isFinished(); }));
  EXPECT_EQ(flow.log, (std::vector<std::string>{"a stale", "b measured"}));
}

TEST_F(Sleeping, EveryLaterSleepOfACancelledJobThrowsWithoutWaiting) {
  int cancellations = 0;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    // The first sleep is interrupted and the next two throw on entry. As the clock never moves, a
    // count of 3 shows that none of them waited for its 10 s.
    for (int i = 0; i < 3; ++i) {
      try {
        co_await sleepFor(token, Clock::fromSeconds(10));
      } catch (const Cancelled& cancelled) {
        EXPECT_STREQ(cancelled.what(), "");
        ++cancellations;
      }
    }
  });
  testing::drainEvents();
  job.cancel();
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_EQ(cancellations, 3);
}

TEST_F(Sleeping, DestroyingTheOwnerUnwindsTheJobWithoutRunningItsHandlers) {
  auto flow = std::make_unique<Workflow>();
  flow->start("a");
  testing::drainEvents();
  auto job = flow->job;
  flow.reset();  // the failure path would write into the destroyed log (ASan would tell)
  EXPECT_TRUE(runUntil([&] { return job.isFinished(); }));
}

// Unlike a job cancelled before its start, whose body still runs to reach its failure path, a job
// that has lost its owner is dropped without running at all.
TEST_F(Sleeping, JobWhoseOwnerIsGoneBeforeItStartsNeverRuns) {
  bool ran = false;
  auto owner = std::make_unique<QObject>();
  auto job = Job::start(owner.get(), [&](JobToken) -> QCoro::Task<> {
    ran = true;
    co_return;
  });
  owner.reset();
  EXPECT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ambio::platform
