#include "platform/async/Job.h"

#include <QObject>

namespace ambio::platform {
namespace detail {

void Suspension::resumeLater() {
  if (resumed_) return;
  resumed_ = true;
  // Posted to the application, not to the job's owner: an abandoned job must still be resumed
  // so that it unwinds and frees its frames.
  postToMain(nullptr, [handle = handle_] { handle.resume(); });
}

JobState::~JobState() { QObject::disconnect(ownerWatch_); }

void JobState::cancel() {
  if (cancelled_ || finished_) return;
  cancelled_ = true;
  wake(true);
}

void JobState::abandon() {
  if (abandoned_ || finished_) return;
  abandoned_ = true;
  cancelled_ = true;
  wake(false);
}

void JobState::wake(bool onlyCancellable) {
  // Taken out first: a woken suspension never registers again before the event loop turns, but
  // keep the list consistent anyway.
  auto suspensions = std::move(suspensions_);
  suspensions_.clear();
  for (auto& weak : suspensions) {
    auto suspension = weak.lock();
    if (!suspension || suspension->isResumed()) continue;
    if (onlyCancellable && !suspension->isCancellable()) {
      suspensions_.push_back(weak);
      continue;
    }
    suspension->resumeLater();
  }
}

void JobState::track(const std::shared_ptr<Suspension>& suspension) {
  // Forget suspensions that are over, so a long job's list stays short.
  std::erase_if(suspensions_, [](const std::weak_ptr<Suspension>& weak) {
    auto s = weak.lock();
    return !s || s->isResumed();
  });
  suspensions_.push_back(suspension);
}

void JobState::onFinish(const std::shared_ptr<Suspension>& suspension) { joiners_.push_back(suspension); }

void JobState::watchOwner(QObject* owner) {
  if (!owner) return;
  // Direct connection: `destroyed` is emitted from the owner's destructor. The connection is
  // cut when the job ends or its state goes, so `this` is alive whenever it fires.
  ownerWatch_ = QObject::connect(owner, &QObject::destroyed, [this] { abandon(); });
}

void JobState::finish(std::exception_ptr error) {
  finished_ = true;
  error_ = std::move(error);
  QObject::disconnect(ownerWatch_);
  for (auto& joiner : std::exchange(joiners_, {})) joiner->resumeLater();
}

}  // namespace detail

void JobToken::throwIfCancelled() const {
  if (!state_) return;
  if (state_->isAbandoned()) throw Abandoned{};
  if (state_->isCancelled()) throw Cancelled{};
}

}  // namespace ambio::platform
