/*
 * Suspends a job on a one-shot timer whose timeout queues the resumption.
 */
#include "platform/async/Sleep.h"

#include <QObject>

namespace ambio::platform {

void Sleep::await_suspend(std::coroutine_handle<> handle) {
  suspension_ = suspend(handle);
  timer_ = std::make_unique<ClockTimer>();
  timer_->setSingleShot(true);
  // The raw pointer stays valid because timer_, declared after suspension_, is destroyed first.
  QObject::connect(timer_.get(), &ClockTimer::timeout, [suspension = suspension_.get()] { suspension->resumeLater(); });
  timer_->start(deadlineNs_ - Clock::nowNs());
}

}  // namespace ambio::platform
