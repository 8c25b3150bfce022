#pragma once
// The token of a subscription: while it lives, values are delivered; destroying it (or calling
// cancel) ends the subscription at once, including values already queued but not yet delivered.
// Move-only; keep it in the subscriber (a `std::vector<Subscription>` serves as a bag).
#include <atomic>
#include <memory>

namespace ambio::platform {

class Subscription {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;

  Subscription() = default;
  explicit Subscription(Flag active) : active_(std::move(active)) {}
  ~Subscription() { cancel(); }
  Subscription(Subscription&& other) noexcept = default;
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      active_ = std::move(other.active_);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void cancel() {
    if (active_) active_->store(false);
    active_.reset();
  }
  bool isActive() const { return active_ && active_->load(); }

 private:
  Flag active_;
};

}  // namespace ambio::platform
