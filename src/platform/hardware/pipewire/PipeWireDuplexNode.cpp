// Set-up and teardown of the application's node; its cycle is PipeWireDuplexNodeProcess.cpp.
#include "platform/hardware/pipewire/PipeWireDuplexNode.h"

#include <pipewire/pipewire.h>

namespace ambio::platform::hw::pipewire {

namespace {

pw_filter_events filterEvents(void (*process)(void*, spa_io_position*)) {
  pw_filter_events e{};
  e.version = PW_VERSION_FILTER_EVENTS;
  e.process = process;
  return e;
}

void* addPort(pw_filter* filter, pw_direction direction, const std::string& name) {
  pw_properties* props = pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                           name.c_str(), nullptr);
  return pw_filter_add_port(filter, direction, PW_FILTER_PORT_FLAG_MAP_BUFFERS, sizeof(int), props, nullptr, 0);
}

}  // namespace

PipeWireDuplexNode::PipeWireDuplexNode(pw_core* core, Spec spec) : spec_(std::move(spec)) {
  const std::size_t widest = static_cast<std::size_t>(std::max({spec_.outputs, spec_.inputs, spec_.taps, 1}));
  tapFrames_.assign(kMaxFrames * static_cast<std::size_t>(std::max(spec_.taps, 1)), 0.0f);
  inFrames_.assign(kMaxFrames * static_cast<std::size_t>(std::max(spec_.inputs, 1)), 0.0f);
  inCopy_.assign(inFrames_.size(), 0.0f);
  outFrames_.assign(kMaxFrames * widest, 0.0f);
  mix_.assign(kMaxFrames * widest, 0.0f);
  inList_.assign(BufferList::sizeFor(1), std::byte{0});
  outList_.assign(BufferList::sizeFor(1), std::byte{0});

  const std::string latency = std::to_string(spec_.latencyFrames) + "/" + std::to_string(spec_.rate);
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Duplex", PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME,
      spec_.nodeName.c_str(), PW_KEY_NODE_DESCRIPTION, "Tessaro Ambio", PW_KEY_NODE_LATENCY, latency.c_str(),
      PW_KEY_NODE_ALWAYS_PROCESS, "true", PW_KEY_NODE_AUTOCONNECT, "false", PW_KEY_NODE_DONT_RECONNECT, "true",
      nullptr);
  if (!spec_.group.empty()) pw_properties_set(props, PW_KEY_NODE_GROUP, spec_.group.c_str());
  filter_ = pw_filter_new(core, spec_.nodeName.c_str(), props);
  if (!filter_) return;
  static const pw_filter_events events = filterEvents(&onProcess);
  pw_filter_add_listener(filter_, &listener_, &events, this);
  for (int i = 0; i < spec_.outputs; ++i) outPorts_.push_back(addPort(filter_, PW_DIRECTION_OUTPUT, outputPortName(i)));
  for (int i = 0; i < spec_.inputs; ++i) inPorts_.push_back(addPort(filter_, PW_DIRECTION_INPUT, inputPortName(i)));
  for (int i = 0; i < spec_.taps; ++i) tapPorts_.push_back(addPort(filter_, PW_DIRECTION_INPUT, tapPortName(i)));
  if (pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) {
    spa_hook_remove(&listener_);
    pw_filter_destroy(filter_);
    filter_ = nullptr;
  }
}

PipeWireDuplexNode::~PipeWireDuplexNode() {
  if (filter_) {
    pw_filter_set_active(filter_, false);
    spa_hook_remove(&listener_);
    pw_filter_destroy(filter_);
  }
  delete deviceProcs_.exchange(nullptr);
  delete captureProcs_.exchange(nullptr);
}

std::uint32_t PipeWireDuplexNode::nodeId() const { return filter_ ? pw_filter_get_node_id(filter_) : SPA_ID_INVALID; }

std::unique_ptr<PipeWireDuplexNode::ProcSet> PipeWireDuplexNode::publishDeviceProcs(std::unique_ptr<ProcSet> procs) {
  return std::unique_ptr<ProcSet>(deviceProcs_.exchange(procs.release(), std::memory_order_acq_rel));
}

std::unique_ptr<PipeWireDuplexNode::ProcSet> PipeWireDuplexNode::publishCaptureProcs(std::unique_ptr<ProcSet> procs) {
  return std::unique_ptr<ProcSet>(captureProcs_.exchange(procs.release(), std::memory_order_acq_rel));
}

void PipeWireDuplexNode::onProcess(void* data, spa_io_position* position) {
  static_cast<PipeWireDuplexNode*>(data)->process(position);
}

}  // namespace ambio::platform::hw::pipewire
