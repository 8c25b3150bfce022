#include "platform/hardware/pipewire/PipeWireCaptureSink.h"

#include "platform/hardware/pipewire/PipeWireDeviceTable.h"
#include "platform/hardware/pipewire/PipeWireMetadata.h"

namespace ambio::platform::hw::pipewire {

namespace {

constexpr const char* kConfiguredSink = "default.configured.audio.sink";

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
PipeWireCaptureSink::PipeWireCaptureSink(pw_core* core, Spec spec) : spec_(std::move(spec)) {
  const std::string channels = std::to_string(spec_.channels);
  const std::string rate = std::to_string(spec_.rate);
  pw_properties* props = pw_properties_new(
      PW_KEY_FACTORY_NAME, "support.null-audio-sink", PW_KEY_NODE_NAME, spec_.nodeName.c_str(), PW_KEY_NODE_DESCRIPTION,
      spec_.description.c_str(), PW_KEY_MEDIA_CLASS, "Audio/Sink", "audio.channels", channels.c_str(), "audio.rate",
      rate.c_str(), PW_KEY_OBJECT_LINGER, "false", PW_KEY_NODE_VIRTUAL, "true", "monitor.channel-volumes", "false",
      nullptr);
  if (spec_.positions.size() == static_cast<std::size_t>(spec_.channels))
    pw_properties_set(props, "audio.position", joined(spec_.positions).c_str());
  proxy_ = static_cast<pw_proxy*>(
      pw_core_create_object(core, "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
  pw_properties_free(props);
}

PipeWireCaptureSink::~PipeWireCaptureSink() {
  if (proxy_) pw_proxy_destroy(proxy_);
}

void PipeWireCaptureSink::takeDefault(PipeWireMetadata& metadata) {
  if (holding_) return;
  waiting_ = !metadata.ready();
  if (waiting_) return;
  previous_ = metadata.value(kConfiguredSink);
  // A sink of an earlier run that ended without handing back is nothing to return to.
  if (previous_ && nameInMetadataValue(*previous_).rfind(kOwnNodePrefix, 0) == 0) previous_.reset();
  metadata.set(kConfiguredSink, metadataValueNaming(spec_.nodeName));
  holding_ = true;
}

void PipeWireCaptureSink::handBack(PipeWireMetadata& metadata) {
  waiting_ = false;
  if (!holding_) return;
  holding_ = false;
  metadata.set(kConfiguredSink, previous_);
}

}  // namespace ambio::platform::hw::pipewire
