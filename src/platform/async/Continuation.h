#pragma once
// A one-shot resumption that the user interface (or a callback) hands a value to a waiting job:
//
//   co_await positionConfirmed_.wait(token);   // in the job
//   positionConfirmed_.resume();               // from the button's handler
//
// - resume() only queues the resumption; the job continues in a later turn of the event loop,
//   so a view is never destroyed inside its own click handler.
// - Each wait is resumed once: a second resume() finds nothing pending and does nothing.
// - Cancelling the job ends the wait with Cancelled; so do starting a new wait while one is
//   pending (the older one is cancelled, never left hanging) and destroying the Continuation.
// Main thread only: a callback arriving on another thread posts to the main thread first.
#include <optional>
#include <type_traits>

#include "platform/async/Job.h"

namespace ambio::platform {

template <typename T = void>
class Continuation {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

  struct Slot {
    std::weak_ptr<detail::Suspension> suspension;
    std::optional<Value> value;
    std::exception_ptr error;
  };

 public:
  class Awaiter : public detail::SuspensionPoint {
   public:
    Awaiter(JobToken token, std::shared_ptr<Slot> slot) : SuspensionPoint(std::move(token), true), slot_(std::move(slot)) {}
    bool await_ready() const { return stopped(); }
    void await_suspend(std::coroutine_handle<> handle) {
      suspension_ = suspend(handle);
      slot_->suspension = suspension_;
    }
    T await_resume() {
      throwIfStopped();
      if (slot_->error) std::rethrow_exception(slot_->error);
      if constexpr (!std::is_void_v<T>) return std::move(*slot_->value);
    }

   private:
    std::shared_ptr<Slot> slot_;
    std::shared_ptr<detail::Suspension> suspension_;
  };

  Continuation() = default;
  Continuation(const Continuation&) = delete;
  Continuation& operator=(const Continuation&) = delete;
  ~Continuation() { fail(std::make_exception_ptr(Cancelled{})); }

  // Suspends the job until resume(), fail() or the job's cancellation.
  Awaiter wait(JobToken token) {
    fail(std::make_exception_ptr(Cancelled{}));
    pending_ = std::make_shared<Slot>();
    return Awaiter(std::move(token), pending_);
  }

  bool isPending() const { return isWaiting(pending_); }

  // Hands the value to the pending wait. Returns false, doing nothing, when no wait is pending.
  template <typename... V>
    requires(sizeof...(V) == (std::is_void_v<T> ? 0 : 1))
  bool resume(V&&... value) {
    auto slot = take();
    if (!slot) return false;
    if constexpr (std::is_void_v<T>) {
      slot->value = true;
    } else {
      slot->value.emplace(std::forward<V>(value)...);
    }
    settle(*slot);
    return true;
  }

  // Ends the pending wait with an error. Returns false when no wait is pending.
  bool fail(std::exception_ptr error) {
    auto slot = take();
    if (!slot) return false;
    slot->error = std::move(error);
    settle(*slot);
    return true;
  }

 private:
  // A slot is waiting while its job is suspended on it; a wait that the job's cancellation
  // already ended, or that never suspended because the job was stopped, is not.
  static bool isWaiting(const std::shared_ptr<Slot>& slot) {
    if (!slot) return false;
    auto suspension = slot->suspension.lock();
    return suspension && !suspension->isResumed();
  }
  std::shared_ptr<Slot> take() {
    auto slot = std::exchange(pending_, nullptr);
    return isWaiting(slot) ? slot : nullptr;
  }
  static void settle(Slot& slot) {
    if (auto suspension = slot.suspension.lock()) suspension->resumeLater();
  }

  std::shared_ptr<Slot> pending_;
};

}  // namespace ambio::platform
