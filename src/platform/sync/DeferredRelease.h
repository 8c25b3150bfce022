#pragma once
// Objects that may lose their last owner on a real-time thread are handed here instead of being
// destroyed there; a thread that may block destroys them later with drain().
// retire() is lock-free and allocates nothing, so the real-time thread may call it; the node
// must have been allocated beforehand by its owner. drain() runs off the real-time thread. What
// is still retired when the process ends is destroyed then.
#include <atomic>
#include <cstddef>
#include <functional>

namespace ambio::platform {

class DeferredRelease {
 public:
  struct Node {
    virtual ~Node() = default;
    Node* next = nullptr;
  };

  static void retire(Node* node) noexcept;
  // Destroys everything retired so far; returns how many nodes it destroyed.
  static std::size_t drain();
  // Hands everything retired so far to `release`, one node at a time, which then owns it (and
  // may destroy it elsewhere); returns how many nodes it handed over.
  static std::size_t drain(const std::function<void(Node*)>& release);
};

}  // namespace ambio::platform
