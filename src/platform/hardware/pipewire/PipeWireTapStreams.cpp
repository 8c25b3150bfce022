#include "platform/hardware/pipewire/PipeWireTapStreams.h"

#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>

#include <cstring>
#include <optional>

namespace ambio::platform::hw::pipewire {

namespace {

constexpr const char* kUpmix = "channelmix.upmix";

// The value of channelmix.upmix in a node's Props (its "params": key, value, key, value, …).
std::optional<bool> upmixIn(const spa_pod* props) {
  const spa_pod_prop* prop = spa_pod_find_prop(props, nullptr, SPA_PROP_params);
  if (!prop || !spa_pod_is_struct(&prop->value)) return std::nullopt;
  spa_pod_parser parser;
  spa_pod_frame frame;
  spa_pod_parser_pod(&parser, &prop->value);
  if (spa_pod_parser_push_struct(&parser, &frame) < 0) return std::nullopt;
  const char* key = nullptr;
  while (spa_pod_parser_get_string(&parser, &key) >= 0) {
    spa_pod* value = spa_pod_parser_next(&parser);
    if (!value) break;
    bool on = false;
    if (key && std::strcmp(key, kUpmix) == 0) return spa_pod_get_bool(value, &on) >= 0 ? std::optional(on) : std::nullopt;
  }
  return std::nullopt;
}

void setUpmix(pw_proxy* node, bool on) {
  std::uint8_t buffer[256];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_pod_frame object, params;
  spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
  spa_pod_builder_prop(&b, SPA_PROP_params, 0);
  spa_pod_builder_push_struct(&b, &params);
  spa_pod_builder_string(&b, kUpmix);
  spa_pod_builder_bool(&b, on);
  spa_pod_builder_pop(&b, &params);
  const auto* pod = static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
  pw_node_set_param(reinterpret_cast<pw_node*>(node), SPA_PARAM_Props, 0, pod);
}

pw_node_events nodeEvents(void (*param)(void*, int, std::uint32_t, std::uint32_t, std::uint32_t, const spa_pod*)) {
  pw_node_events e{};
  e.version = PW_VERSION_NODE_EVENTS;
  e.param = param;
  return e;
}

}  // namespace

struct PipeWireTapStreams::Stream {
  pw_proxy* proxy = nullptr;
  spa_hook listener{};
  bool read = false;            // its first Props have come
  std::optional<bool> upmixes;  // its own setting, as those Props had it
  bool wantOff = false;         // it plays into the tap, or is on its way there
  bool turnedOff = false;       // we have set its upmixing off

  // Off while it is to be off, unless it was read not to upmix of its own; back to its own
  // setting otherwise. The change goes out before the read has come back: the server answers
  // the read with the setting it had before any change sent after it, and waiting for the
  // answer first let a new stream play upmixed for as long as that took.
  void apply() {
    const bool off = wantOff && upmixes.value_or(!read);
    if (off == turnedOff) return;
    if (off || upmixes.value_or(false)) setUpmix(proxy, !off);
    turnedOff = off;
  }

  ~Stream() {
    spa_hook_remove(&listener);
    pw_proxy_destroy(proxy);
  }
};

PipeWireTapStreams::PipeWireTapStreams() = default;

PipeWireTapStreams::~PipeWireTapStreams() { clear(); }

void PipeWireTapStreams::follow(pw_registry* registry, const std::map<std::uint32_t, bool>& streams) {
  for (auto it = streams_.begin(); it != streams_.end();) {
    if (streams.count(it->first)) {
      ++it;
      continue;
    }
    it->second->wantOff = false;
    it->second->apply();
    it = streams_.erase(it);
  }
  if (!registry) return;
  for (const auto& [id, wantOff] : streams) {
    auto found = streams_.find(id);
    if (found == streams_.end()) {
      auto* proxy = static_cast<pw_proxy*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
      if (!proxy) continue;
      auto s = std::make_unique<Stream>();
      s->proxy = proxy;
      static const pw_node_events events = nodeEvents(&onParam);
      pw_proxy_add_object_listener(proxy, &s->listener, &events, s.get());
      pw_node_enum_params(reinterpret_cast<pw_node*>(proxy), 0, SPA_PARAM_Props, 0, 1, nullptr);
      found = streams_.emplace(id, std::move(s)).first;
    }
    found->second->wantOff = wantOff;
    found->second->apply();
  }
}

void PipeWireTapStreams::onParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param) {
  auto* s = static_cast<Stream*>(data);
  if (id != SPA_PARAM_Props || s->read || !param) return;
  s->read = true;
  s->upmixes = upmixIn(param);
  s->apply();
}

void PipeWireTapStreams::forget(std::uint32_t node) { streams_.erase(node); }

void PipeWireTapStreams::restoreAll() { follow(nullptr, {}); }

void PipeWireTapStreams::clear() { streams_.clear(); }

}  // namespace ambio::platform::hw::pipewire
