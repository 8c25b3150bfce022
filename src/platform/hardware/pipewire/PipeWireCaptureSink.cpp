#include "platform/hardware/pipewire/PipeWireCaptureSink.h"

#include "platform/hardware/pipewire/PipeWireDeviceTable.h"
#include "platform/hardware/pipewire/PipeWireMetadata.h"

#include <spa/param/audio/raw.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>

namespace ambio::platform::hw::pipewire {

namespace {

pw_node_events nodeEvents(void (*param)(void*, int, std::uint32_t, std::uint32_t, std::uint32_t, const spa_pod*)) {
  pw_node_events e{};
  e.version = PW_VERSION_NODE_EVENTS;
  e.param = param;
  return e;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
  return out;
}

}  // namespace

// The session manager gives the sink its ports (playback and monitor, one per channel), as it
// does for any sink it manages. Ports made here as well would be made again by it, and while
// it does that the sink has no ports: it hands the default to another output for a moment, or
// now and then never finishes and leaves every program that follows the default unlinked.
// Nothing may run the sink before its ports exist (the server fails to start it, and version
// 0.3.65 then crashes), so it is in no node group: it joins the application's graph through the
// links made to its monitor ports once they are there.
//
// Its monitor carries the sink's own volume and mute (monitor.channel-volumes): while it is the
// default, the desktop's slider, volume keys and mute act on it, and on what the application
// taps, as on any sink; the application's master volume comes after. PipeWire applies them as
// on its other sinks, stepped from the next cycle.
PipeWireCaptureSink::PipeWireCaptureSink(pw_core* core, Spec spec) : spec_(std::move(spec)) {
  const std::string channels = std::to_string(spec_.channels);
  const std::string rate = std::to_string(spec_.rate);
  pw_properties* props = pw_properties_new(
      PW_KEY_FACTORY_NAME, "support.null-audio-sink", PW_KEY_NODE_NAME, spec_.nodeName.c_str(), PW_KEY_NODE_DESCRIPTION,
      spec_.description.c_str(), PW_KEY_MEDIA_CLASS, "Audio/Sink", "audio.channels", channels.c_str(), "audio.rate",
      rate.c_str(), PW_KEY_OBJECT_LINGER, "false", PW_KEY_NODE_VIRTUAL, "true", "monitor.channel-volumes", "true",
      nullptr);
  if (spec_.positions.size() == static_cast<std::size_t>(spec_.channels))
    pw_properties_set(props, "audio.position", joined(spec_.positions).c_str());
  proxy_ = static_cast<pw_proxy*>(
      pw_core_create_object(core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
  pw_properties_free(props);
  if (!proxy_) return;
  static const pw_node_events events = nodeEvents(&onParam);
  pw_proxy_add_object_listener(proxy_, &listener_, &events, this);
  std::uint32_t watched = SPA_PARAM_Props;
  pw_node_subscribe_params(reinterpret_cast<pw_node*>(proxy_), &watched, 1);
}

PipeWireCaptureSink::~PipeWireCaptureSink() {
  if (!proxy_) return;
  spa_hook_remove(&listener_);
  pw_proxy_destroy(proxy_);
}

void PipeWireCaptureSink::onParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t,
                                  const spa_pod* param) {
  auto* self = static_cast<PipeWireCaptureSink*>(data);
  if (id != SPA_PARAM_Props || !param) return;
  if (const spa_pod_prop* p = spa_pod_find_prop(param, nullptr, SPA_PROP_channelVolumes)) {
    float values[SPA_AUDIO_MAX_CHANNELS];
    const std::uint32_t n = spa_pod_copy_array(&p->value, SPA_TYPE_Float, values, SPA_AUDIO_MAX_CHANNELS);
    if (n > 0) self->channelVolumes_.assign(values, values + n);
  }
  bool mute = false;
  if (const spa_pod_prop* p = spa_pod_find_prop(param, nullptr, SPA_PROP_mute); p && spa_pod_get_bool(&p->value, &mute) >= 0)
    self->mute_ = mute;
}

std::uint32_t PipeWireCaptureSink::nodeId() const { return proxy_ ? pw_proxy_get_bound_id(proxy_) : SPA_ID_INVALID; }

void PipeWireCaptureSink::succeed(const PipeWireCaptureSink& old) { previous_ = old.previous_; }

void PipeWireCaptureSink::takeOver(PipeWireCaptureSink& old, PipeWireMetadata& metadata) {
  if (!old.channelVolumes_.empty() || old.mute_) {
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_pod_frame object;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    if (!old.channelVolumes_.empty()) {
      spa_pod_builder_prop(&b, SPA_PROP_channelVolumes, 0);
      spa_pod_builder_array(&b, sizeof(float), SPA_TYPE_Float, static_cast<std::uint32_t>(old.channelVolumes_.size()),
                            old.channelVolumes_.data());
    }
    if (old.mute_) {
      spa_pod_builder_prop(&b, SPA_PROP_mute, 0);
      spa_pod_builder_bool(&b, *old.mute_);
    }
    const auto* pod = static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &object));
    pw_node_set_param(reinterpret_cast<pw_node*>(proxy_), SPA_PARAM_Props, 0, pod);
  }
  waiting_ = old.waiting_;
  if (!old.holding_) return;
  old.holding_ = false;
  metadata.set(kConfiguredSinkKey, metadataValueNaming(spec_.nodeName));
  holding_ = true;
}

void PipeWireCaptureSink::takeDefault(PipeWireMetadata& metadata) {
  if (holding_) return;
  waiting_ = !metadata.ready();
  if (waiting_) return;
  previous_ = metadata.value(kConfiguredSinkKey);
  // A sink of an earlier run that ended without handing back is nothing to return to.
  if (previous_ && nameInMetadataValue(*previous_).rfind(kOwnNodePrefix, 0) == 0) previous_.reset();
  metadata.set(kConfiguredSinkKey, metadataValueNaming(spec_.nodeName));
  holding_ = true;
}

void PipeWireCaptureSink::defaultConfiguredElsewhere(const std::optional<std::string>& metadataValue) {
  if (!holding_ || (metadataValue && nameInMetadataValue(*metadataValue) == spec_.nodeName)) return;
  holding_ = false;
  previous_.reset();
}

void PipeWireCaptureSink::handBack(PipeWireMetadata& metadata) {
  waiting_ = false;
  if (!holding_) return;
  holding_ = false;
  metadata.set(kConfiguredSinkKey, previous_);
}

}  // namespace ambio::platform::hw::pipewire
