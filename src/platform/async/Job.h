#pragma once
// Main-thread workflows: a job is a C++ coroutine (QCoro::Task) that runs on the main thread in
// turns between the event loop's other work and suspends at every wait. Its suspension points
// (Sleep.h, Continuation.h, Background.h, Job::done) all take the job's JobToken, so that
// cancelling the job reaches each of them.
//
// Rules that hold for every suspension point of this folder:
// - A suspended job is resumed only from the event loop (a posted call), never inline inside the
//   call that resumes or cancels it, and exactly once.
// - Once the job is cancelled, the current suspension point and every later one throw Cancelled.
// - Once the job's owner is destroyed, they throw Abandoned instead (see Cancelled.h), so no code
//   of the owner runs after its destruction. Job bodies must not swallow Abandoned: a
//   `catch (...)` has to rethrow.
// - Only these suspension points see cancellation; wrap any other awaitable before using it.
// - Take an awaited value into a local before storing it in the owner
//   (`auto v = co_await ...; member_ = v;`): GCC forms `this->member_` before the await resumes,
//   which the sanitizers report as a use of a destroyed owner.
// - Everything here is main-thread only, except the work handed to Background.h.
#include <QMetaObject>
#include <QCoro/QCoroTask>
#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "platform/async/Cancelled.h"
#include "platform/dispatch/MainQueue.h"

namespace ambio::platform {

// The coroutine type of job bodies and of the suspending operations they call.
template <typename T = void>
using Task = QCoro::Task<T>;

namespace detail {

// One suspension of a coroutine, shared by its awaiter and whoever may wake it.
class Suspension {
 public:
  Suspension(std::coroutine_handle<> handle, bool cancellable) : handle_(handle), cancellable_(cancellable) {}
  // Queues the resumption unless it is already queued; later calls are ignored.
  void resumeLater();
  bool isResumed() const { return resumed_; }
  bool isCancellable() const { return cancellable_; }

 private:
  std::coroutine_handle<> handle_;
  bool cancellable_;
  bool resumed_ = false;
};

class JobState {
 public:
  JobState() = default;
  ~JobState();
  JobState(const JobState&) = delete;
  JobState& operator=(const JobState&) = delete;

  bool isCancelled() const { return cancelled_ || abandoned_; }
  bool isAbandoned() const { return abandoned_; }
  bool isFinished() const { return finished_; }
  std::exception_ptr error() const { return error_; }

  void cancel();
  void abandon();
  // Registers a suspension so that cancel() (for a cancellable one) or abandon() wakes it.
  void track(const std::shared_ptr<Suspension>& suspension);
  // Registers a suspension to wake when the job ends.
  void onFinish(const std::shared_ptr<Suspension>& suspension);
  void watchOwner(QObject* owner);
  void finish(std::exception_ptr error);

 private:
  void wake(bool onlyCancellable);

  bool cancelled_ = false;
  bool abandoned_ = false;
  bool finished_ = false;
  std::exception_ptr error_;
  std::vector<std::weak_ptr<Suspension>> suspensions_;
  std::vector<std::shared_ptr<Suspension>> joiners_;
  QMetaObject::Connection ownerWatch_;
};

}  // namespace detail

// What a job's body receives: it names the job at every suspension point. A default token
// belongs to no job and is never cancelled (for callers outside any job).
class JobToken {
 public:
  JobToken() = default;
  explicit JobToken(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}

  bool isCancelled() const { return state_ && state_->isCancelled(); }
  // Throws Abandoned or Cancelled when the job was stopped; for loops between suspension points.
  void throwIfCancelled() const;

  const std::shared_ptr<detail::JobState>& state() const { return state_; }

 private:
  std::shared_ptr<detail::JobState> state_;
};

namespace detail {

// Base of every awaiter of this folder: checks the job before suspending and after resuming.
class SuspensionPoint {
 public:
  SuspensionPoint(JobToken token, bool cancellable) : token_(std::move(token)), cancellable_(cancellable) {}

 protected:
  // True when the job is already stopped, so the point throws without suspending.
  bool stopped() const {
    return token_.state() && (token_.state()->isAbandoned() || (cancellable_ && token_.isCancelled()));
  }
  // A new suspension of `handle`, known to the job.
  std::shared_ptr<Suspension> suspend(std::coroutine_handle<> handle) {
    auto suspension = std::make_shared<Suspension>(handle, cancellable_);
    if (token_.state()) token_.state()->track(suspension);
    return suspension;
  }
  void throwIfStopped() const {
    if (!token_.state()) return;
    if (token_.state()->isAbandoned()) throw Abandoned{};
    if (cancellable_ && token_.isCancelled()) throw Cancelled{};
  }

  JobToken token_;
  bool cancellable_;
};

}  // namespace detail

// Handle of a job started detached on the main thread. Copies share the job. The job runs on
// without any handle; dropping the handle does not stop it.
class Job {
 public:
  Job() = default;

  // Starts `body(JobToken)`, a coroutine returning QCoro::Task<...>, in a later turn of the main
  // event loop (never inside this call). The body is kept alive until the job ends, so a lambda's
  // captures stay valid across its suspensions. When `owner` is given, destroying it abandons
  // the job (see Cancelled.h); a job whose owner is gone before it starts never runs.
  template <typename Body>
    requires std::invocable<Body&, JobToken>
  static Job start(QObject* owner, Body body);

  // Stops the job at its current or next suspension point with Cancelled. Idempotent.
  void cancel() const {
    if (state_) state_->cancel();
  }
  bool isValid() const { return state_ != nullptr; }
  bool isCancelled() const { return state_ && state_->isCancelled(); }
  bool isFinished() const { return !state_ || state_->isFinished(); }
  JobToken token() const { return JobToken(state_); }

  // Suspends the waiting job `waiter` until this job ends, then rethrows what the job's body
  // threw (a cancelled job throws Cancelled). Cancelling the waiter ends the wait with Cancelled.
  auto done(JobToken waiter) const;

 private:
  explicit Job(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}

  template <typename Body>
  static QCoro::Task<> drive(std::shared_ptr<detail::JobState> state, Body body);

  std::shared_ptr<detail::JobState> state_;
};

template <typename Body>
QCoro::Task<> Job::drive(std::shared_ptr<detail::JobState> state, Body body) {
  std::exception_ptr error;
  if (!state->isAbandoned()) {
    try {
      co_await body(JobToken(state));
    } catch (const Abandoned&) {
    } catch (...) {
      error = std::current_exception();
    }
  }
  state->finish(error);
}

template <typename Body>
  requires std::invocable<Body&, JobToken>
Job Job::start(QObject* owner, Body body) {
  auto state = std::make_shared<detail::JobState>();
  state->watchOwner(owner);
  // Shared so the posted call stays copyable whatever the body captures.
  auto held = std::make_shared<Body>(std::move(body));
  postToMain(nullptr, [state, held] { drive(state, std::move(*held)); });
  return Job(state);
}

inline auto Job::done(JobToken waiter) const {
  struct Awaiter : detail::SuspensionPoint {
    std::shared_ptr<detail::JobState> job;
    bool await_ready() const { return stopped() || !job || job->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) { job->onFinish(suspend(handle)); }
    void await_resume() const {
      throwIfStopped();
      if (job && job->error()) std::rethrow_exception(job->error());
    }
  };
  return Awaiter{{std::move(waiter), true}, state_};
}

}  // namespace ambio::platform
