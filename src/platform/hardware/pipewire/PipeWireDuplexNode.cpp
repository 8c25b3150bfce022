// Set-up and teardown of the application's node; its cycle is PipeWireDuplexNodeProcess.cpp.
#include "platform/hardware/pipewire/PipeWireDuplexNode.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <cmath>

namespace ambio::platform::hw::pipewire {

namespace {

// Value-initialising leaves every callback not named here null, so the filter calls back for
// cycles and parameter changes only.
pw_filter_events filterEvents(void (*process)(void*, spa_io_position*),
                               void (*paramChanged)(void*, void*, std::uint32_t, const spa_pod*)) {
  pw_filter_events e{};
  e.version = PW_VERSION_FILTER_EVENTS;
  e.process = process;
  e.param_changed = paramChanged;
  return e;
}

// The latency a report amounts to, in frames at a cycle of `cycleFrames` and `rate`.
double framesOf(const spa_latency_info& info, std::uint32_t cycleFrames, std::uint32_t rate) {
  // The three parts add up: at 48000 Hz and a 256-frame cycle, a report of 1 quantum, 32 rate
  // frames and 1,000,000 ns gives 256 + 32 + 48 = 336 frames. Only the minimum fields are read.
  return info.min_quantum * cycleFrames + info.min_rate + static_cast<double>(info.min_ns) * rate / 1e9;
}

// The slowest port decides for all channels. Starting from 0 gives 0 for an empty list and keeps a
// negative sum from reaching the unsigned cast.
std::uint32_t largest(const std::vector<spa_latency_info>& ports, std::uint32_t cycleFrames, std::uint32_t rate) {
  double most = 0;
  for (const auto& info : ports) most = std::max(most, framesOf(info, cycleFrames, rate));
  return static_cast<std::uint32_t>(std::lround(most));
}

spa_latency_info noLatency(spa_direction direction) {
  spa_latency_info info{};
  info.direction = direction;
  return info;
}

}  // namespace

// The returned pointer is the port's user data, which is also the handle that the buffer calls and
// the parameter callback use. The filter takes ownership of the properties.
void* PipeWireDuplexNode::addPort(pw_direction direction, const std::string& name, PortKind kind, int index) {
  pw_properties* props = pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                           name.c_str(), nullptr);
  void* port = pw_filter_add_port(filter_, direction, PW_FILTER_PORT_FLAG_MAP_BUFFERS, sizeof(PortTag), props, nullptr, 0);
  // The tag is how latencyChanged later tells which port a report is for.
  if (port) *static_cast<PortTag*>(port) = PortTag{kind, index};
  return port;
}

PipeWireDuplexNode::PipeWireDuplexNode(pw_core* core, Spec spec) : spec_(std::move(spec)) {
  // With 2 outputs, 1 input and 6 taps this is 6. The silent block stands in for tap and input
  // samples alike, so it must cover the widest; the floor of 1 keeps the buffers from being empty.
  // All scratch is sized before the filter exists, because a cycle may not allocate.
  const std::size_t widest = static_cast<std::size_t>(std::max({spec_.outputs, spec_.inputs, spec_.taps, 1}));
  tapFrames_.assign(kMaxFrames * static_cast<std::size_t>(std::max(spec_.taps, 1)), 0.0f);
  inFrames_.assign(kMaxFrames * static_cast<std::size_t>(std::max(spec_.inputs, 1)), 0.0f);
  inCopy_.assign(inFrames_.size(), 0.0f);
  outFrames_.assign(kMaxFrames * widest, 0.0f);
  mix_.assign(kMaxFrames * widest, 0.0f);
  silence_.assign(kBlockFrames * widest, 0.0f);
  // Room for one buffer is enough, since each list carries a single interleaved buffer.
  inList_.assign(BufferList::sizeFor(1), std::byte{0});
  outList_.assign(BufferList::sizeFor(1), std::byte{0});

  // Written as a fraction of a second, such as 512/48000.
  const std::string latency = std::to_string(spec_.latencyFrames) + "/" + std::to_string(spec_.rate);
  pw_properties* props = pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Duplex", PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME,
      spec_.nodeName.c_str(), PW_KEY_NODE_DESCRIPTION, "Tessaro Ambio", PW_KEY_NODE_LATENCY, latency.c_str(),
      PW_KEY_NODE_ALWAYS_PROCESS, "true", PW_KEY_NODE_AUTOCONNECT, "false", PW_KEY_NODE_DONT_RECONNECT, "true",
      nullptr);
  // Nodes that share a group are scheduled under one driver, which keeps this node on the device's
  // cycle.
  if (!spec_.group.empty()) pw_properties_set(props, PW_KEY_NODE_GROUP, spec_.group.c_str());
  filter_ = pw_filter_new(core, spec_.nodeName.c_str(), props);
  if (!filter_) return;
  // The listener keeps a pointer to this table, so it must outlive every node; the data argument
  // tells the nodes apart.
  static const pw_filter_events events = filterEvents(&onProcess, &onParamChanged);
  pw_filter_add_listener(filter_, &listener_, &events, this);
  // Sized before connecting, as latencyChanged drops a report whose index lies outside these
  // lists.
  outLatency_.assign(static_cast<std::size_t>(spec_.outputs), noLatency(SPA_DIRECTION_INPUT));
  inLatency_.assign(static_cast<std::size_t>(spec_.inputs), noLatency(SPA_DIRECTION_OUTPUT));
  // Ports are added in channel order: the position in the vector is both the tag's index and the
  // channel's place in the interleaved frames.
  for (int i = 0; i < spec_.outputs; ++i)
    outPorts_.push_back(addPort(PW_DIRECTION_OUTPUT, outputPortName(i), PortKind::output, i));
  for (int i = 0; i < spec_.inputs; ++i)
    inPorts_.push_back(addPort(PW_DIRECTION_INPUT, inputPortName(i), PortKind::input, i));
  for (int i = 0; i < spec_.taps; ++i) tapPorts_.push_back(addPort(PW_DIRECTION_INPUT, tapPortName(i), PortKind::tap, i));
  // The graph's latency reports reach onParamChanged; the filter's own rule would fold them.
  if (pw_filter_connect(filter_, static_cast<pw_filter_flags>(PW_FILTER_FLAG_RT_PROCESS | PW_FILTER_FLAG_CUSTOM_LATENCY),
                        nullptr, 0) < 0) {
    spa_hook_remove(&listener_);
    pw_filter_destroy(filter_);
    // A null filter makes ok() false and keeps the destructor from destroying it twice.
    filter_ = nullptr;
  }
}

// The filter goes first because a running cycle still reads the procedure sets, which are freed
// after it.
PipeWireDuplexNode::~PipeWireDuplexNode() {
  if (filter_) {
    pw_filter_set_active(filter_, false);
    spa_hook_remove(&listener_);
    pw_filter_destroy(filter_);
  }
  // Sets still installed belong to the node. The blocks their entries point to do not and are left
  // alone.
  delete deviceProcs_.exchange(nullptr);
  delete captureProcs_.exchange(nullptr);
}

std::uint32_t PipeWireDuplexNode::nodeId() const { return filter_ ? pw_filter_get_node_id(filter_) : SPA_ID_INVALID; }

// Ownership passes through the atomic pointer: the new set is released into it and the old one
// comes back to the caller. The release ordering pairs with the acquire load in runDevice, which
// happens per block, so a swap can take effect in the middle of a cycle. Null uninstalls the
// procedures.
std::unique_ptr<PipeWireDuplexNode::ProcSet> PipeWireDuplexNode::publishDeviceProcs(std::unique_ptr<ProcSet> procs) {
  return std::unique_ptr<ProcSet>(deviceProcs_.exchange(procs.release(), std::memory_order_acq_rel));
}

std::unique_ptr<PipeWireDuplexNode::ProcSet> PipeWireDuplexNode::publishCaptureProcs(std::unique_ptr<ProcSet> procs) {
  return std::unique_ptr<ProcSet>(captureProcs_.exchange(procs.release(), std::memory_order_acq_rel));
}

void PipeWireDuplexNode::onProcess(void* data, spa_io_position* position) {
  static_cast<PipeWireDuplexNode*>(data)->process(position);
}

// Each value is loaded on its own, so a reader may see a cycle counted before its time has been
// added.
PipeWireDuplexNode::Counters PipeWireDuplexNode::counters() const {
  Counters c;
  c.cycles = cycles_.load(std::memory_order_relaxed);
  c.late = late_.load(std::memory_order_relaxed);
  c.missedFrames = missedFrames_.load(std::memory_order_relaxed);
  c.repeats = repeats_.load(std::memory_order_relaxed);
  c.wallNs = wallNs_.load(std::memory_order_relaxed);
  c.cpuNs = cpuNs_.load(std::memory_order_relaxed);
  c.lastFrames = lastFrames_.load(std::memory_order_relaxed);
  return c;
}

// ---- Latency ----

void PipeWireDuplexNode::onParamChanged(void* data, void* port, std::uint32_t id, const spa_pod* param) {
  // A null port means the parameter concerns the whole filter. With a null parameter the port's
  // last report stays in force.
  if (id != SPA_PARAM_Latency || !port || !param) return;
  spa_latency_info info{};
  if (spa_latency_parse(param, &info) < 0) return;
  static_cast<PipeWireDuplexNode*>(data)->latencyChanged(*static_cast<const PortTag*>(port), info);
}

// Loop thread. A report from beyond a port: downstream of an output port, upstream of an input
// port. The node reports nothing on of its own: what lies beyond its tap ports is the capture
// sink, a null sink, which carries no report from its monitor to its playback ports, so a
// program playing into it would learn nothing of it either way.
void PipeWireDuplexNode::latencyChanged(const PortTag& tag, const spa_latency_info& info) {
  // The lock is between this thread and the latency readers; the real-time cycle does not take it.
  std::lock_guard guard(latencyMutex_);
  const auto index = static_cast<std::size_t>(tag.index);
  // The direction must be that of the far side: an output port keeps what its downstream inputs
  // report. Tap ports match neither branch.
  if (tag.kind == PortKind::output && info.direction == SPA_DIRECTION_INPUT && index < outLatency_.size())
    outLatency_[index] = info;
  else if (tag.kind == PortKind::input && info.direction == SPA_DIRECTION_OUTPUT && index < inLatency_.size())
    inLatency_[index] = info;
}

// Reports are stored raw and converted on each call, so a new cycle length changes the quantum
// part without a new report.
std::uint32_t PipeWireDuplexNode::outputLatencyFrames(std::uint32_t cycleFrames) const {
  std::lock_guard guard(latencyMutex_);
  return largest(outLatency_, cycleFrames, spec_.rate);
}

std::uint32_t PipeWireDuplexNode::inputLatencyFrames(std::uint32_t cycleFrames) const {
  std::lock_guard guard(latencyMutex_);
  return largest(inLatency_, cycleFrames, spec_.rate);
}

}  // namespace ambio::platform::hw::pipewire
