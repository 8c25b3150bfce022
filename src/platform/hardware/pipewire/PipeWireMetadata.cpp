/*
 * Keeps a local mirror of one metadata object's global keys. bind() attaches two listeners:
 * property events fill the mirror, and answers to round trips mark it ready or end a pending
 * write. set() sends a change without touching the mirror, so value() gives the old content until
 * the server's event arrives.
 */
#include "platform/hardware/pipewire/PipeWireMetadata.h"

namespace ambio::platform::hw::pipewire {

namespace {

pw_metadata_events metadataEvents(int (*property)(void*, std::uint32_t, const char*, const char*, const char*)) {
  pw_metadata_events e{};
  e.version = PW_VERSION_METADATA_EVENTS;
  e.property = property;
  return e;
}

pw_proxy_events proxyEvents(void (*done)(void*, int)) {
  pw_proxy_events e{};
  e.version = PW_VERSION_PROXY_EVENTS;
  e.done = done;
  return e;
}

}  // namespace

PipeWireMetadata::~PipeWireMetadata() { release(); }

void PipeWireMetadata::release() {
  if (!metadata_) return;
  // The hooks are links in the proxy's listener lists, so they come off while the proxy still
  // exists.
  spa_hook_remove(&listener_);
  spa_hook_remove(&proxyListener_);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
  metadata_ = nullptr;
  isReady_ = false;
  values_.clear();
  // Answers for the old proxy no longer arrive, so an entry kept here could leave writing() true.
  pending_.clear();
}

void PipeWireMetadata::bind(pw_registry* registry, std::uint32_t id) {
  release();
  metadata_ = static_cast<pw_metadata*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
  if (!metadata_) return;
  id_ = id;
  // Static because the listener keeps the pointer to the table, not a copy.
  static const pw_metadata_events events = metadataEvents(&onProperty);
  listener_ = {};
  pw_metadata_add_listener(metadata_, &listener_, &events, this);
  // The server sends every key on binding; the answer to a round trip comes after them.
  static const pw_proxy_events proxy = proxyEvents(&onDone);
  proxyListener_ = {};
  pw_proxy_add_listener(reinterpret_cast<pw_proxy*>(metadata_), &proxyListener_, &proxy, this);
  readySeq_ = pw_proxy_sync(reinterpret_cast<pw_proxy*>(metadata_), 0);
}

void PipeWireMetadata::onDone(void* data, int seq) {
  auto* self = static_cast<PipeWireMetadata*>(data);
  // A write whose change never came back (another client bound the metadata meanwhile and the
  // server sent the change to it alone) is over once the round trip after it is.
  std::erase_if(self->pending_, [&](const auto& entry) { return entry.second.seq == seq; });
  // Round trips sent by set() end here too, hence the comparison; ready_ runs at most once per
  // binding.
  if (self->isReady_ || seq != self->readySeq_) return;
  self->isReady_ = true;
  if (self->ready_) self->ready_();
}

void PipeWireMetadata::unbindIf(std::uint32_t id) {
  if (metadata_ && id == id_) {
    // Released first, so that changed_ already finds bound() false and the mirror empty.
    release();
    if (changed_) changed_(std::string());
  }
}

std::optional<std::string> PipeWireMetadata::value(const std::string& key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void PipeWireMetadata::set(const std::string& key, const std::optional<std::string>& json) {
  if (!metadata_) return;
  pw_metadata_set_property(metadata_, PW_ID_CORE, key.c_str(), json ? "Spa:String:JSON" : nullptr,
                           json ? json->c_str() : nullptr);
  // A later write to the same key replaces the entry. With A sent as round trip 5 and B as 6,
  // neither A coming back nor answer 5 ends the wait; B coming back or answer 6 does.
  pending_[key] = Write{json, pw_proxy_sync(reinterpret_cast<pw_proxy*>(metadata_), 0)};
}

void PipeWireMetadata::setTarget(std::uint32_t stream, const std::optional<std::string>& sinkName) {
  if (!metadata_) return;
  // The subject is the stream, so onProperty() skips this change when it comes back and the mirror
  // never holds it.
  pw_metadata_set_property(metadata_, stream, "target.object", sinkName ? "Spa:String" : nullptr,
                           sinkName ? sinkName->c_str() : nullptr);
}

int PipeWireMetadata::onProperty(void* data, std::uint32_t subject, const char* key, const char*, const char* value) {
  auto* self = static_cast<PipeWireMetadata*>(data);
  if (subject != PW_ID_CORE) return 0;
  if (!key) self->values_.clear();
  else if (!value) self->values_.erase(key);
  else self->values_[key] = value;
  // The change this client wrote, come back: what follows is someone else's.
  if (const auto it = key ? self->pending_.find(key) : self->pending_.end();
      it != self->pending_.end() && it->second.value == (value ? std::optional<std::string>(value) : std::nullopt))
    self->pending_.erase(it);
  if (self->changed_) self->changed_(key ? std::string(key) : std::string());
  return 0;
}

}  // namespace ambio::platform::hw::pipewire
