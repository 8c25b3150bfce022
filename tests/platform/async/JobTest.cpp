/*
 * Pins down the life of a Job: its start in a later turn of the event loop, cancellation before
 * and during its run, one job awaiting another, and empty handles and tokens. Bodies report
 * through test locals captured by reference, so the tests turn the loop until the jobs finish
 * before those locals go away. A Continuation often serves as a gate that holds a job at a known
 * point while the test or another job acts.
 */
#include <stdexcept>

#include "AsyncTesting.h"
#include "platform/async/Continuation.h"
#include "platform/async/Job.h"
#include "platform/async/Sleep.h"

namespace ambio::platform {
namespace {

using testing::runUntil;
using Jobs = testing::AsyncTest;

TEST_F(Jobs, StartsInALaterTurnNeverInsideStart) {
  bool ran = false;
  auto job = Job::start(nullptr, [&](JobToken) -> QCoro::Task<> {
    ran = true;
    co_return;
  });
  EXPECT_FALSE(ran);
  EXPECT_FALSE(job.isFinished());
  EXPECT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_TRUE(ran);
}

TEST_F(Jobs, CancelledBeforeItStartsStillRunsItsFailurePath) {
  std::string outcome;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    try {
      // The clock is real here and 60 s is far beyond the 5 s limit of runUntil(), so the test
      // passes only if the cancellation ends the sleep.
      co_await sleepFor(token, Clock::fromSeconds(60));
      outcome = "slept";
    } catch (const Cancelled&) {
      outcome = "cancelled";
    }
  });
  job.cancel();
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_EQ(outcome, "cancelled");
}

TEST_F(Jobs, LambdaCapturesLiveAcrossSuspensions) {
  std::string seen;
  Continuation<> go;
  // A coroutine lambda reads its captures through the closure object, not from its own frame, so
  // the closure has to live until the body ends. With 200 characters the text does not fit a usual
  // small-string buffer, and reading a destroyed capture would reach freed heap memory.
  auto job = Job::start(nullptr, [&seen, &go, text = std::string(200, 'x')](JobToken token) -> QCoro::Task<> {
    co_await go.wait(token);
    seen = text;  // the capture is read after the lambda call returned
  });
  ASSERT_TRUE(runUntil([&] { return go.isPending(); }));
  go.resume();
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_EQ(seen, std::string(200, 'x'));
}

TEST_F(Jobs, AwaitingAJobRethrowsWhatItsBodyThrew) {
  Continuation<> go;
  auto worker = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    co_await go.wait(token);
    throw std::runtime_error("falló");
  });
  std::string caught;
  bool returned = false;
  auto waiter = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    try {
      co_await worker.done(token);
      returned = true;
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  ASSERT_TRUE(runUntil([&] { return go.isPending(); }));
  // Lets waiter reach done() while worker is still held, so the exception has to pass through a
  // wait under way.
  testing::drainEvents();
  EXPECT_FALSE(waiter.isFinished());
  go.resume();
  ASSERT_TRUE(runUntil([&] { return waiter.isFinished(); }));
  EXPECT_FALSE(returned);
  EXPECT_EQ(caught, "falló");
}

// Here worker is over before anyone awaits it, so done() has no later event to wait for and must
// go by the recorded state.
TEST_F(Jobs, AwaitingAFinishedJobReturnsAtOnce) {
  auto worker = Job::start(nullptr, [](JobToken) -> QCoro::Task<> { co_return; });
  ASSERT_TRUE(runUntil([&] { return worker.isFinished(); }));
  bool returned = false;
  auto waiter = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    co_await worker.done(token);
    returned = true;
  });
  ASSERT_TRUE(runUntil([&] { return waiter.isFinished(); }));
  EXPECT_TRUE(returned);
}

TEST_F(Jobs, CancellingTheWaiterEndsItsWaitForAnotherJob) {
  Continuation<> go;
  auto worker = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> { co_await go.wait(token); });
  bool cancelled = false;
  auto waiter = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    try {
      co_await worker.done(token);
    } catch (const Cancelled&) {
      cancelled = true;
    }
  });
  ASSERT_TRUE(runUntil([&] { return go.isPending(); }));
  testing::drainEvents();
  waiter.cancel();
  ASSERT_TRUE(runUntil([&] { return waiter.isFinished(); }));
  EXPECT_TRUE(cancelled);
  // Cancelling waiter ends only its own wait; worker remains suspended until go is resumed.
  EXPECT_FALSE(worker.isFinished());
  go.resume();
  EXPECT_TRUE(runUntil([&] { return worker.isFinished(); }));
}

TEST_F(Jobs, CheckBetweenSuspensionPointsSeesTheCancellation) {
  Continuation<> go;
  bool sawCancelled = false;
  // Declared before the assignment because the body refers to it. The body can rely on the handle
  // being set, as start() does not run it inline.
  Job job;
  job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    co_await go.wait(token);
    // Cancelling from inside the body does not interrupt it: execution goes on to the next
    // statement, and the check there turns the cancellation into an exception.
    job.cancel();  // e.g. a callback that ran while the job was busy
    try {
      token.throwIfCancelled();
    } catch (const Cancelled&) {
      sawCancelled = true;
    }
  });
  ASSERT_TRUE(runUntil([&] { return go.isPending(); }));
  go.resume();
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_TRUE(sawCancelled);
}

TEST_F(Jobs, DefaultTokenIsNeverCancelled) {
  JobToken none;
  EXPECT_FALSE(none.isCancelled());
  EXPECT_NO_THROW(none.throwIfCancelled());
  Job empty;
  // An empty handle counts as finished, so a class can cancel its job member before the first
  // start without checking it.
  EXPECT_TRUE(empty.isFinished());
  empty.cancel();  // harmless
}

}  // namespace
}  // namespace ambio::platform
