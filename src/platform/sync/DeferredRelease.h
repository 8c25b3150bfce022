#pragma once
// Objects that may lose their last owner on a real-time thread are handed here instead of being
// destroyed there; a thread that may block destroys them later with drain().
// retire() is lock-free and allocates nothing, so the real-time thread may call it; the node
// must have been allocated beforehand by its owner. drain() runs off the real-time thread. What
// is still retired when the process ends is destroyed then.
#include <atomic>
#include <cstddef>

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
};

}  // namespace ambio::platform
