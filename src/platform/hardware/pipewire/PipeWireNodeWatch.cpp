#include "platform/hardware/pipewire/PipeWireNodeWatch.h"

#include <optional>

namespace ambio::platform::hw::pipewire {

struct PipeWireNodeWatch::Bound {
  PipeWireNodeWatch* owner = nullptr;
  std::uint32_t id = 0;
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
  std::optional<pw_node_state> state;  // as the last info said
  bool wasSuspended = false;           // suspended after being up, not yet up again

  ~Bound() {
    spa_hook_remove(&listener);
    pw_proxy_destroy(proxy);
  }
};

namespace {

pw_node_events nodeEvents(void (*info)(void*, const pw_node_info*)) {
  pw_node_events e{};
  e.version = PW_VERSION_NODE_EVENTS;
  e.info = info;
  return e;
}

}  // namespace

PipeWireNodeWatch::PipeWireNodeWatch(Changed changed, Resumed resumed)
    : changed_(std::move(changed)), resumed_(std::move(resumed)) {}

PipeWireNodeWatch::~PipeWireNodeWatch() { clear(); }

void PipeWireNodeWatch::watch(pw_registry* registry, std::uint32_t node) {
  if (!registry || bound_.count(node)) return;
  auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, node, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
  if (!proxy) return;
  auto b = std::make_unique<Bound>();
  b->owner = this;
  b->id = node;
  b->proxy = proxy;
  static const pw_node_events events = nodeEvents(&onInfo);
  pw_proxy_add_object_listener(proxy, &b->listener, &events, b.get());
  bound_[node] = std::move(b);
}

void PipeWireNodeWatch::forget(std::uint32_t node) { bound_.erase(node); }

void PipeWireNodeWatch::clear() { bound_.clear(); }

void PipeWireNodeWatch::onInfo(void* data, const pw_node_info* info) {
  auto* b = static_cast<Bound*>(data);
  if (!info) return;
  if ((info->change_mask & (PW_NODE_CHANGE_MASK_INPUT_PORTS | PW_NODE_CHANGE_MASK_OUTPUT_PORTS)) && b->owner->changed_)
    b->owner->changed_(b->id, info->n_input_ports, info->n_output_ports);
  if (!(info->change_mask & PW_NODE_CHANGE_MASK_STATE)) return;
  // Only a suspend after the node was up has links of before (a node is made suspended). They are
  // reported once it is up again, when the server has finished with them: links destroyed
  // while it sets the node up again crashed PipeWire 0.3.65.
  const bool up = info->state == PW_NODE_STATE_IDLE || info->state == PW_NODE_STATE_RUNNING;
  const bool wasUp = b->state && (*b->state == PW_NODE_STATE_IDLE || *b->state == PW_NODE_STATE_RUNNING);
  if (wasUp && info->state == PW_NODE_STATE_SUSPENDED) b->wasSuspended = true;
  b->state = info->state;
  if (!up || !b->wasSuspended) return;
  b->wasSuspended = false;
  if (b->owner->resumed_) b->owner->resumed_(b->id);
}

}  // namespace ambio::platform::hw::pipewire
