#include "platform/sync/DeferredRelease.h"

namespace ambio::platform {

namespace {

std::atomic<DeferredRelease::Node*> gRetired{nullptr};

// Destroys what is left when the process ends. Services the retired objects still need then
// must outlive static destruction.
struct DrainAtExit {
  ~DrainAtExit() { DeferredRelease::drain(); }
} gDrainAtExit;

}  // namespace

void DeferredRelease::retire(Node* node) noexcept {
  Node* head = gRetired.load(std::memory_order_relaxed);
  do {
    node->next = head;
  } while (!gRetired.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
}

std::size_t DeferredRelease::drain() {
  return drain([](Node* node) { delete node; });
}

std::size_t DeferredRelease::drain(const std::function<void(Node*)>& release) {
  Node* node = gRetired.exchange(nullptr, std::memory_order_acquire);
  std::size_t count = 0;
  while (node) {
    Node* next = node->next;
    release(node);
    node = next;
    ++count;
  }
  return count;
}

}  // namespace ambio::platform
