/*
 * Checks how a job suspended in Continuation::wait() is let go: by resume(), fail(), cancellation
 * of the job, a newer wait() or destruction of the Continuation. The tests first turn the event
 * loop until isPending() holds, because a job starts in a later turn and a resume() before its
 * wait finds nothing to end. After the wait is ended they turn the loop again, since the job goes
 * on in a later turn and not inside the call that ended it. The last tests rely on that delay to
 * destroy a view or an owner without running code on it.
 */
#include <QPushButton>
#include <memory>
#include <optional>
#include <stdexcept>

#include "AsyncTesting.h"
#include "platform/async/Continuation.h"

namespace ambio::platform {
namespace {

using testing::runUntil;
using Continuations = testing::AsyncTest;

enum class Choice { retry, proceed };

TEST_F(Continuations, SecondResumeIsIgnoredAndNoneRunsInline) {
  Continuation<Choice> choice;
  std::vector<Choice> received;
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    received.push_back(co_await choice.wait(token));
  });
  ASSERT_TRUE(runUntil([&] { return choice.isPending(); }));
  EXPECT_TRUE(choice.resume(Choice::proceed));
  EXPECT_TRUE(received.empty()) << "the job went on inside resume()";
  EXPECT_FALSE(choice.isPending());
  // The first answer settles the wait even though the job has not seen it yet, so retry is refused
  // and proceed is what arrives.
  EXPECT_FALSE(choice.resume(Choice::retry));
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_EQ(received, std::vector<Choice>{Choice::proceed});
}

// The false result tells the caller that nobody was waiting; the value or error is not kept for a
// later wait.
TEST_F(Continuations, ResumeWithNothingPendingDoesNothing) {
  Continuation<> confirm;
  EXPECT_FALSE(confirm.isPending());
  EXPECT_FALSE(confirm.resume());
  EXPECT_FALSE(confirm.fail(std::make_exception_ptr(std::runtime_error("x"))));
}

// How each way of ending a pending wait reaches the job.
TEST_F(Continuations, EachWayOfEndingAWaitReachesTheJob) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*end)(Continuation<int>&, Job&);
    const char* outcome;
  };
  const Case cases[] = {
      {"resumed", [](Continuation<int>& c, Job&) { c.resume(7); }, "value 7"},
      {"failed", [](Continuation<int>& c, Job&) { c.fail(std::make_exception_ptr(std::runtime_error("sin micrófono"))); },
       "error sin micrófono"},
      {"job cancelled", [](Continuation<int>&, Job& job) { job.cancel(); }, "cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Continuation<int> wait;
    // Each handler writes its own form, so resuming with 7 gives "value 7" and the runtime_error
    // gives "error sin micrófono".
    std::string outcome;
    auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
      try {
        outcome = "value " + std::to_string(co_await wait.wait(token));
      } catch (const Cancelled&) {
        outcome = "cancelled";
      } catch (const std::exception& e) {
        outcome = std::string("error ") + e.what();
      }
    });
    ASSERT_TRUE(runUntil([&] { return wait.isPending(); }));
    c.end(wait, job);
    // None of the three endings, cancel() included, runs the job's code before it returns.
    EXPECT_TRUE(outcome.empty());
    ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_FALSE(wait.isPending());
    EXPECT_FALSE(wait.resume(1));
  }
}

TEST_F(Continuations, NewWaitCancelsThePendingOne) {
  Continuation<int> wait;
  std::vector<std::string> log;
  auto body = [&](std::string name) {
    // The name is copied because the parameter of body is gone by the time the coroutine runs;
    // wait and log are locals of the test and can be held by reference.
    return [&, name](JobToken token) -> QCoro::Task<> {
      try {
        log.push_back(name + " got " + std::to_string(co_await wait.wait(token)));
      } catch (const Cancelled&) {
        log.push_back(name + " cancelled");
      }
    };
  };
  auto first = Job::start(nullptr, body("first"));
  ASSERT_TRUE(runUntil([&] { return wait.isPending(); }));
  auto second = Job::start(nullptr, body("second"));
  ASSERT_TRUE(runUntil([&] { return first.isFinished(); }));
  // The pending wait now belongs to second, which is why the 3 below goes there and not to first.
  EXPECT_TRUE(wait.isPending());
  wait.resume(3);
  ASSERT_TRUE(runUntil([&] { return second.isFinished(); }));
  EXPECT_EQ(log, (std::vector<std::string>{"first cancelled", "second got 3"}));
}

TEST_F(Continuations, DestroyedContinuationLeavesNoJobHanging) {
  auto wait = std::make_unique<Continuation<>>();
  bool cancelled = false;
  // The job gets a bare pointer and no share in ownership, so the reset() below really destroys
  // the Continuation under the waiting job.
  auto job = Job::start(nullptr, [&, w = wait.get()](JobToken token) -> QCoro::Task<> {
    try {
      co_await w->wait(token);
    } catch (const Cancelled&) {
      cancelled = true;
    }
  });
  ASSERT_TRUE(runUntil([&] { return wait->isPending(); }));
  wait.reset();
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
  EXPECT_TRUE(cancelled);
}

// A view whose click handler confirms the wait, and a job that closes the view once confirmed:
// the view must not be destroyed while its own handler runs.
TEST_F(Continuations, ViewClosedByTheJobOutlivesItsOwnClickHandler) {
  Continuation<> confirm;
  auto* button = new QPushButton("Confirmar");
  bool handlerFinished = false;
  bool deletedInsideHandler = false;
  QObject::connect(button, &QPushButton::clicked, [&] {
    // A QPointer turns null when its object is destroyed, so it shows whether the job deleted the
    // button during resume().
    QPointer<QPushButton> self(button);
    confirm.resume();
    deletedInsideHandler = self.isNull();
    handlerFinished = true;
  });
  auto job = Job::start(nullptr, [&](JobToken token) -> QCoro::Task<> {
    co_await confirm.wait(token);
    // A direct delete, not deleteLater(): if resume() ran the job inline, the button would die
    // inside its own click handler.
    delete button;
  });
  ASSERT_TRUE(runUntil([&] { return confirm.isPending(); }));
  // click() emits the signal synchronously, so the handler has run to its end when it returns.
  button->click();
  EXPECT_TRUE(handlerFinished);
  EXPECT_FALSE(deletedInsideHandler);
  ASSERT_TRUE(runUntil([&] { return job.isFinished(); }));
}

// Members are destroyed in reverse order, status first, then job, then position. A handler that
// ran because of the destruction would therefore write into a string that is already gone.
class Calibrator : public QObject {
 public:
  void start() {
    job = Job::start(this, [this](JobToken token) { return run(token); });
  }
  Continuation<> position;
  Job job;
  std::string status;

 private:
  QCoro::Task<> run(JobToken token) {
    try {
      co_await position.wait(token);
      status = "midiendo";
    } catch (const Cancelled&) {
      status = "cancelado";  // touching a destroyed object here is what must never happen
    }
  }
};

TEST_F(Continuations, DestroyingTheOwnerOfAWaitingJobRunsNoneOfItsCode) {
  // The second round covers the narrow gap where the wait is already answered but the job has not
  // had its turn when the owner dies.
  for (bool confirmedFirst : {false, true}) {
    SCOPED_TRACE(confirmedFirst ? "confirmed, then destroyed before the job went on" : "destroyed while waiting");
    auto calibrator = std::make_unique<Calibrator>();
    calibrator->start();
    ASSERT_TRUE(runUntil([&] { return calibrator->position.isPending(); }));
    if (confirmedFirst) calibrator->position.resume();
    auto job = calibrator->job;
    calibrator.reset();
    // status cannot be inspected any more, so a late write would show only as a crash or in a
    // memory checker; what can be asserted is that the job still ends.
    EXPECT_TRUE(runUntil([&] { return job.isFinished(); }));
  }
}

}  // namespace
}  // namespace ambio::platform
