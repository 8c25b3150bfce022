#pragma once
// Running a computation on Qt's global thread pool and taking its value back to the waiting job
// on the main thread:
//
//   auto capture = co_await inBackground(token, [recording, sweep] { return analyze(recording, sweep); });
//
// The work gets copies of its inputs and touches no shared state. Its value, or the exception it
// threw, is handed back on the main thread in a later turn of the event loop. The work itself is
// never interrupted: a cancelled job simply stops waiting and its result is dropped.
#include <QThreadPool>
#include <optional>
#include <type_traits>

#include "platform/async/Job.h"

namespace ambio::platform {

enum class BackgroundWait {
  // Cancelling the job ends the wait at once with Cancelled.
  Cancellable,
  // The wait lasts until the work is done and returns its value even when the job was cancelled
  // meanwhile (a result the caller still wants). An abandoned job still stops with Abandoned.
  UntilDone,
};

template <typename Work>
class BackgroundAwaiter : public detail::SuspensionPoint {
  using Result = std::invoke_result_t<Work&>;
  using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
  struct Box {
    std::optional<Stored> value;
    std::exception_ptr error;
  };

 public:
  BackgroundAwaiter(JobToken token, Work work, BackgroundWait mode)
      : SuspensionPoint(std::move(token), mode == BackgroundWait::Cancellable), work_(std::move(work)) {}

  bool await_ready() const { return stopped(); }

  void await_suspend(std::coroutine_handle<> handle) {
    suspension_ = suspend(handle);
    std::weak_ptr<detail::Suspension> weak = suspension_;
    // Shared pointers keep the pool's callable copyable whatever the work captures.
    auto work = std::make_shared<Work>(std::move(work_));
    auto box = box_;
    QThreadPool::globalInstance()->start([work, box, weak] {
      try {
        if constexpr (std::is_void_v<Result>) {
          (*work)();
          box->value = true;
        } else {
          box->value.emplace((*work)());
        }
      } catch (...) {
        box->error = std::current_exception();
      }
      // The posted call orders these writes before the main thread reads the box.
      postToMain(nullptr, [weak] {
        if (auto suspension = weak.lock()) suspension->resumeLater();
      });
    });
  }

  Result await_resume() {
    throwIfStopped();
    if (box_->error) std::rethrow_exception(box_->error);
    if constexpr (!std::is_void_v<Result>) return std::move(*box_->value);
  }

 private:
  Work work_;
  std::shared_ptr<Box> box_ = std::make_shared<Box>();
  std::shared_ptr<detail::Suspension> suspension_;
};

template <typename Work>
BackgroundAwaiter<std::decay_t<Work>> inBackground(JobToken token, Work&& work,
                                                   BackgroundWait mode = BackgroundWait::Cancellable) {
  return BackgroundAwaiter<std::decay_t<Work>>(std::move(token), std::forward<Work>(work), mode);
}

}  // namespace ambio::platform
