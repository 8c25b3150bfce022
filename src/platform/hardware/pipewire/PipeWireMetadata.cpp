#include "platform/hardware/pipewire/PipeWireMetadata.h"

namespace ambio::platform::hw::pipewire {

namespace {

pw_metadata_events metadataEvents(int (*property)(void*, std::uint32_t, const char*, const char*, const char*)) {
  pw_metadata_events e{};
  e.version = PW_VERSION_METADATA_EVENTS;
  e.property = property;
  return e;
}

}  // namespace

PipeWireMetadata::~PipeWireMetadata() { release(); }

void PipeWireMetadata::release() {
  if (!metadata_) return;
  spa_hook_remove(&listener_);
  pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
  metadata_ = nullptr;
  values_.clear();
}

void PipeWireMetadata::bind(pw_registry* registry, std::uint32_t id) {
  release();
  metadata_ = static_cast<pw_metadata*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
  if (!metadata_) return;
  id_ = id;
  static const pw_metadata_events events = metadataEvents(&onProperty);
  listener_ = {};
  pw_metadata_add_listener(metadata_, &listener_, &events, this);
}

void PipeWireMetadata::unbindIf(std::uint32_t id) {
  if (metadata_ && id == id_) {
    release();
    if (changed_) changed_();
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
}

int PipeWireMetadata::onProperty(void* data, std::uint32_t subject, const char* key, const char*, const char* value) {
  auto* self = static_cast<PipeWireMetadata*>(data);
  if (subject != PW_ID_CORE) return 0;
  if (!key) self->values_.clear();
  else if (!value) self->values_.erase(key);
  else self->values_[key] = value;
  if (self->changed_) self->changed_();
  return 0;
}

}  // namespace ambio::platform::hw::pipewire
