#include "platform/hardware/pipewire/PipeWireNodeWatch.h"

namespace ambio::platform::hw::pipewire {

struct PipeWireNodeWatch::Bound {
  PipeWireNodeWatch* owner = nullptr;
  std::uint32_t id = 0;
  pw_proxy* proxy = nullptr;
  spa_hook listener{};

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

PipeWireNodeWatch::PipeWireNodeWatch(Changed changed) : changed_(std::move(changed)) {}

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
  if (!info || !(info->change_mask & (PW_NODE_CHANGE_MASK_INPUT_PORTS | PW_NODE_CHANGE_MASK_OUTPUT_PORTS))) return;
  if (b->owner->changed_) b->owner->changed_(b->id, info->n_input_ports, info->n_output_ports);
}

}  // namespace ambio::platform::hw::pipewire
