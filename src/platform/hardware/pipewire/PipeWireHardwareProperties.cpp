// Property reads and writes of the PipeWire backend: which object answers which selector, from
// the snapshot of the graph, the backend's own objects (taps, aggregates) and its state file.
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cstring>

#include "platform/hardware/pipewire/PipeWireConnection.h"
#include "platform/hardware/pipewire/PipeWireHardwareObjects.h"
#include "platform/hardware/pipewire/PipeWireMetadata.h"
#include "platform/hardware/pipewire/PipeWireState.h"

namespace ambio::platform::hw::pipewire {

namespace {

using Bytes = std::vector<std::byte>;

// Leaves elementSize at the 0 that read() sets, which marks the value as indivisible:
// getPropertyData refuses a buffer that is too small for it.
template <typename T>
void scalar(Bytes& out, const T& value) {
  out.resize(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
}

// Sets elementSize even for an empty list, so the result counts as a list that may be cut at an
// element boundary. The copy is skipped when empty because data() may then be null.
template <typename T>
void array(Bytes& out, std::size_t& elementSize, const std::vector<T>& values) {
  out.resize(sizeof(T) * values.size());
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size());
  elementSize = sizeof(T);
}

// Describes the channels as a single interleaved buffer: 8 channels give one buffer with
// numberChannels 8, and 0 channels give a list with no buffers. The remaining bytes stay zero.
void streamConfiguration(Bytes& out, int channels) {
  const std::size_t n = channels > 0 ? 1 : 0;
  out.assign(BufferList::sizeFor(n), std::byte{0});
  auto* list = reinterpret_cast<BufferList*>(out.data());
  list->numberBuffers = static_cast<std::uint32_t>(n);
  if (n) list->buffers[0].numberChannels = static_cast<std::uint32_t>(channels);
}

// The callers pass 0 or 1 for `streams`, since a device has at most one stream per direction; with
// 0 the answer is a header without a flag.
Status streamUsage(Bytes& out, const std::vector<PipeWireHardware*>*, IOProcID id, bool on, int streams) {
  out.assign(StreamUsage::sizeFor(static_cast<std::size_t>(streams)), std::byte{0});
  auto* usage = reinterpret_cast<StreamUsage*>(out.data());
  usage->ioProc = id;
  usage->numberStreams = static_cast<std::uint32_t>(streams);
  if (streams > 0) usage->streamIsOn[0] = on ? 1 : 0;
  return kNoError;
}

// The global scope makes both of these false. Readers use that either to answer for both
// directions or to refuse a property that needs one.
bool isOutput(std::uint32_t scope) { return scope == kScopeOutput; }
bool isInput(std::uint32_t scope) { return scope == kScopeInput; }

}  // namespace

// ---- Defaults ----

ObjectID PipeWireHardware::reportedDefaultOutput() const {
  // While the capture sink holds the default, the interface it feeds is the default output.
  if (const Tap* t = tapOfSinkNamed(snap_.defaultSink)) return snap_.device(t->device) ? t->device : kUnknownObject;
  // A node name may lead to a device through its other direction, so the name is compared with the
  // device's sink as well. A default that is no known device's sink reads as kUnknownObject.
  const auto* d = snap_.deviceWithNodeName(snap_.defaultSink);
  return d && d->outputChannels > 0 && d->sinkName == snap_.defaultSink ? d->id : kUnknownObject;
}

ObjectID PipeWireHardware::reportedDefaultInput() const {
  // The same check for the source side. Taps play no part here, as they take over the default
  // output alone.
  const auto* d = snap_.deviceWithNodeName(snap_.defaultSource);
  return d && d->inputChannels > 0 && d->sourceName == snap_.defaultSource ? d->id : kUnknownObject;
}

// ---- Reads ----

std::uint32_t PipeWireHardware::cycleFrames(ObjectID device) const {
  // While the device's node runs and its clock has a reading, the cycle length comes from there;
  // before that, or with a reading of 0 frames, the configured quantum stands in.
  if (const auto it = devices_.find(device); it != devices_.end() && it->second->node)
    if (const auto anchor = it->second->node->clock().read(); anchor && anchor->frames > 0) return anchor->frames;
  return quantum_;
}

// Finds the kind of object behind the id and passes the request on; the caller holds mutex_. The
// answer is left in `out`, and elementSize tells getPropertyData whether it may be shortened: 0
// for a single value, the element's size for a list.
Status PipeWireHardware::read(ObjectID object, const PropertyAddress& a, std::uint32_t qualifierSize,
                              const void* qualifier, const void* inData, Bytes& out, std::size_t& elementSize) const {
  elementSize = 0;
  if (object == kSystemObject) return readSystem(a, qualifierSize, qualifier, out, elementSize);
  if (const auto* d = snap_.device(object)) return readDevice(*d, a, inData, out, elementSize);
  if (const auto g = aggregates_.find(object); g != aggregates_.end())
    return readAggregate(*g->second, a, inData, out, elementSize);
  if (const auto* p = snap_.process(object)) return readProcess(*p, a, out, elementSize);
  if (const auto t = taps_.find(object); t != taps_.end()) {
    switch (a.selector) {
      case kPropClass: scalar(out, kClassTap); return kNoError;
      case kPropTapUID: scalar(out, intern(t->second->description.uuid)); return kNoError;
      case kPropName: scalar(out, intern(t->second->description.name)); return kNoError;
      default: return kUnknownPropertyError;
    }
  }
  // Streams have no table of their own, so their ids are looked up through the devices that carry
  // them.
  for (const auto& d : snap_.devices) {
    if (object != d.outputStream && object != d.inputStream) continue;
    const bool input = object == d.inputStream;
    // A direction without channels has no stream, so its id is answered like an unknown object.
    if ((input ? d.inputChannels : d.outputChannels) == 0) break;
    switch (a.selector) {
      case kPropClass: scalar(out, kClassStream); return kNoError;
      case kPropLatency: scalar(out, std::uint32_t{0}); return kNoError;
      // Gives 1 for an input stream and 0 for an output stream.
      case kPropStreamDirection: scalar(out, std::uint32_t{input}); return kNoError;
      case kPropStreamStartingChannel: scalar(out, std::uint32_t{1}); return kNoError;
      default: return kUnknownPropertyError;
    }
  }
  return kBadObjectError;
}

Status PipeWireHardware::readSystem(const PropertyAddress& a, std::uint32_t qualifierSize, const void* qualifier,
                                    Bytes& out, std::size_t& elementSize) const {
  switch (a.selector) {
    case kPropDevices: {
      std::vector<ObjectID> ids;
      for (const auto& d : snap_.devices) ids.push_back(d.id);
      array(out, elementSize, ids);
      return kNoError;
    }
    case kPropDefaultOutputDevice: scalar(out, reportedDefaultOutput()); return kNoError;
    case kPropDefaultInputDevice: scalar(out, reportedDefaultInput()); return kNoError;
    case kPropClass: scalar(out, kClassSystem); return kNoError;
    case kPropName: scalar(out, intern("PipeWire")); return kNoError;
    case kPropTranslatePIDToProcess: {
      // The process id to look up travels in the qualifier, not in the data.
      if (qualifierSize < sizeof(std::int32_t) || !qualifier) return kBadPropertySizeError;
      std::int32_t pid = 0;
      std::memcpy(&pid, qualifier, sizeof pid);
      // A process id that is not in the snapshot is no error: the call succeeds and yields
      // kUnknownObject.
      ObjectID found = kUnknownObject;
      for (const auto& p : snap_.processes)
        if (p.pid == pid) found = p.id;
      scalar(out, found);
      return kNoError;
    }
    case kPropProcessObjectList: {
      std::vector<ObjectID> ids;
      for (const auto& p : snap_.processes) ids.push_back(p.id);
      array(out, elementSize, ids);
      return kNoError;
    }
    case kPropTapList: {
      std::vector<ObjectID> ids;
      for (const auto& [id, t] : taps_) ids.push_back(id);
      array(out, elementSize, ids);
      return kNoError;
    }
    default: return kUnknownPropertyError;
  }
}

Status PipeWireHardware::readDevice(const DeviceEntry& d, const PropertyAddress& a, const void* inData, Bytes& out,
                                    std::size_t& elementSize) const {
  const bool output = isOutput(a.scope), input = isInput(a.scope);
  const auto state = devices_.find(d.id);
  // Null when the state file holds nothing for this device; the cases below then fall back to
  // defaults.
  const PipeWireState::Device* saved = state_->find(d.uid);
  switch (a.selector) {
    case kPropClass: scalar(out, kClassDevice); return kNoError;
    case kPropName: scalar(out, intern(d.name)); return kNoError;
    case kPropDeviceUID: scalar(out, intern(d.uid)); return kNoError;
    case kPropTransportType: scalar(out, d.transport); return kNoError;
    // Constant, because read() gets here with a device found in the snapshot; one that has gone is
    // no longer reached through this path.
    case kPropDeviceIsAlive: scalar(out, std::uint32_t{1}); return kNoError;
    case kPropDeviceIsRunning: {
      // Running means that this application has a node for the device. That includes a node kept
      // up by a tap capture alone, with no started procedure on the device itself.
      const bool running = state != devices_.end() && state->second->node != nullptr;
      scalar(out, std::uint32_t{running});
      return kNoError;
    }
    case kPropOwnedObjects:
    case kPropStreams: {
      std::vector<ObjectID> ids;
      // In the global scope both conditions can hold, and the output stream is then listed before
      // the input stream.
      if (d.outputChannels > 0 && !input) ids.push_back(d.outputStream);
      if (d.inputChannels > 0 && !output) ids.push_back(d.inputStream);
      array(out, elementSize, ids);
      return kNoError;
    }
    case kPropStreamConfiguration:
      if (!output && !input) return kUnknownPropertyError;
      streamConfiguration(out, output ? d.outputChannels : d.inputChannels);
      return kNoError;
    case kPropPreferredChannelLayout: {
      if (!output || d.outputChannels == 0) return kUnknownPropertyError;
      // A stored layout longer than the device has channels is refused: the default reads.
      if (saved && saved->layout.size() > static_cast<std::size_t>(d.outputChannels)) saved = nullptr;
      const std::uint32_t tag = saved && saved->layoutTag ? *saved->layoutTag : kLayoutTagStereo;
      // Labels accompany the channel-description tag alone; under another tag the layout is
      // returned with no descriptions, even if some are stored.
      const std::vector<std::uint32_t> labels =
          saved && tag == kLayoutTagUseChannelDescriptions ? saved->layout : std::vector<std::uint32_t>{};
      out.assign(ChannelLayout::sizeFor(labels.size()), std::byte{0});
      auto* layout = reinterpret_cast<ChannelLayout*>(out.data());
      layout->tag = tag;
      layout->numberDescriptions = static_cast<std::uint32_t>(labels.size());
      // The buffer is raw bytes sized for exactly these labels, so each description is built
      // locally and copied in, its other fields at their defaults.
      for (std::size_t i = 0; i < labels.size(); ++i) {
        ChannelDescription desc;
        desc.label = labels[i];
        std::memcpy(&layout->descriptions[i], &desc, sizeof desc);
      }
      return kNoError;
    }
    case kPropPreferredStereoChannels: {
      if (!output || d.outputChannels == 0) return kUnknownPropertyError;
      // Channel numbers start at 1. Without a stored pair, a device with two or more outputs reads
      // {1, 2} and a mono one {1, 1}.
      const auto pair = saved && saved->stereoPair ? *saved->stereoPair
                                                   : std::array<std::uint32_t, 2>{1, d.outputChannels > 1 ? 2u : 1u};
      out.resize(8);
      std::memcpy(out.data(), pair.data(), 8);
      return kNoError;
    }
    case kPropNominalSampleRate: scalar(out, static_cast<double>(rate_)); return kNoError;
    case kPropAvailableNominalRates: array(out, elementSize, std::vector<double>{static_cast<double>(rate_)}); return kNoError;
    case kPropSafetyOffset: scalar(out, std::uint32_t{0}); return kNoError;
    case kPropLatency: {
      // What the graph reports on the ports of the device's node: from its outputs to the
      // device's output, from the device's input to its inputs (a card's buffer, a resampler,
      // filters on the way), at the current cycle. 0 while no node of the device runs.
      if (!output && !input) return kUnknownPropertyError;
      std::uint32_t frames = 0;
      if (state != devices_.end() && state->second->node) {
        const auto& node = *state->second->node;
        // The latency depends on the cycle length, so the device's measured cycle is passed in,
        // not the configured quantum.
        frames = output ? node.outputLatencyFrames(cycleFrames(d.id)) : node.inputLatencyFrames(cycleFrames(d.id));
      }
      scalar(out, frames);
      return kNoError;
    }
    // Follows the measured cycle while the node runs, so the value can change once the device has
    // started.
    case kPropBufferFrameSize: scalar(out, blockFrames(cycleFrames(d.id))); return kNoError;
    case kPropIOProcStreamUsage: {
      if (!output && !input) return kUnknownPropertyError;
      // This property takes input as well: the caller's buffer has to begin with the id of the
      // procedure being asked about.
      if (!inData) return kParamError;
      IOProcID id = 0;
      std::memcpy(&id, inData, sizeof id);
      // No state means no procedure was registered on this device, so whatever id was given cannot
      // be found.
      if (state == devices_.end()) return kBadObjectError;
      const auto& procs = state->second->procs;
      const auto p = std::find_if(procs.begin(), procs.end(), [&](const IOProc& q) { return q.id == id; });
      if (p == procs.end()) return kBadObjectError;
      return streamUsage(out, nullptr, id, output ? p->outputOn : p->inputOn,
                         (output ? d.outputChannels : d.inputChannels) > 0 ? 1 : 0);
    }
    default: return kUnknownPropertyError;
  }
}

Status PipeWireHardware::readAggregate(const Aggregate& g, const PropertyAddress& a, const void* inData, Bytes& out,
                                       std::size_t& elementSize) const {
  switch (a.selector) {
    case kPropClass: scalar(out, kClassAggregateDevice); return kNoError;
    case kPropName: scalar(out, intern(g.name)); return kNoError;
    case kPropDeviceUID: scalar(out, intern(g.uid)); return kNoError;
    case kPropTransportType: scalar(out, kTransportAggregate); return kNoError;
    case kPropDeviceIsAlive: scalar(out, std::uint32_t{1}); return kNoError;
    case kPropNominalSampleRate: scalar(out, static_cast<double>(rate_)); return kNoError;
    // Uses the configured quantum, since cycleFrames looks in devices_ and an aggregate has no
    // node there.
    case kPropBufferFrameSize: scalar(out, blockFrames(quantum_)); return kNoError;
    case kPropStreamConfiguration:
      if (!isInput(a.scope) && !isOutput(a.scope)) return kUnknownPropertyError;
      // An aggregate carries tap channels as input; for the output scope it answers with an empty
      // list and not an error.
      streamConfiguration(out, isInput(a.scope) ? g.channels : 0);
      return kNoError;
    case kPropStreams: {
      std::vector<ObjectID> ids;
      if (g.channels > 0 && !isOutput(a.scope)) ids.push_back(g.inputStream);
      array(out, elementSize, ids);
      return kNoError;
    }
    case kPropIOProcStreamUsage: {
      if (!inData) return kParamError;
      IOProcID id = 0;
      std::memcpy(&id, inData, sizeof id);
      const auto p = std::find_if(g.procs.begin(), g.procs.end(), [&](const IOProc& q) { return q.id == id; });
      if (p == g.procs.end()) return kBadObjectError;
      // The output side reports 0 streams, so the procedure's outputOn value is passed but does
      // not appear in the answer.
      return streamUsage(out, nullptr, id, isInput(a.scope) ? p->inputOn : p->outputOn,
                         isInput(a.scope) && g.channels > 0 ? 1 : 0);
    }
    default: return kUnknownPropertyError;
  }
}

Status PipeWireHardware::readProcess(const ProcessEntry& p, const PropertyAddress& a, Bytes& out,
                                     std::size_t& elementSize) const {
  // The application's own activity is read from its nodes, and other processes from what the
  // snapshot says they play to. This way its own entry follows startDevice and stopDevice
  // directly.
  const bool own = p.id == table_.ownProcess();
  std::vector<ObjectID> outputs;
  bool recording = p.recording;
  if (own) {
    for (const auto& [id, d] : devices_) {
      const auto* entry = snap_.device(id);
      // Devices that have left the snapshot, or have no node at the moment, do not count as in
      // use.
      if (!entry || !d->node) continue;
      if (entry->outputChannels > 0) outputs.push_back(id);
      // The node covers both directions, so running a device that has inputs counts as recording,
      // whether or not a procedure uses them.
      if (entry->inputChannels > 0) recording = true;
    }
  } else {
    // A program that plays into a tap's sink is reported as playing to the tapped interface, so
    // the capture stays invisible to the reader.
    for (const std::string& node : p.playingTo) {
      const Tap* tap = tapOfSinkNamed(node);
      const ObjectID device = tap ? tap->device : [&] {
        const auto* d = snap_.deviceWithNodeName(node);
        return d ? d->id : kUnknownObject;
      }();
      // A program with streams to both the interface and its capture sink resolves to the same
      // device twice, and it is listed once.
      if (device && std::find(outputs.begin(), outputs.end(), device) == outputs.end()) outputs.push_back(device);
    }
  }
  switch (a.selector) {
    case kPropClass: scalar(out, kClassProcess); return kNoError;
    case kPropProcessPID: scalar(out, p.pid); return kNoError;
    case kPropName: scalar(out, intern(p.name)); return kNoError;
    case kPropProcessBundleID: scalar(out, intern(p.bundleID)); return kNoError;
    case kPropProcessIsRunningOutput: scalar(out, std::uint32_t{!outputs.empty()}); return kNoError;
    case kPropProcessIsRunningInput: scalar(out, std::uint32_t{recording}); return kNoError;
    case kPropProcessDevices:
      // The list holds output devices: the input scope gets an empty list, and other scopes get
      // the outputs.
      array(out, elementSize, isInput(a.scope) ? std::vector<ObjectID>{} : outputs);
      return kNoError;
    default: return kUnknownPropertyError;
  }
}

// ---- The call surface ----

Status PipeWireHardware::getPropertyDataSize(ObjectID object, const PropertyAddress& address,
                                             std::uint32_t qualifierSize, const void* qualifier,
                                             std::uint32_t& outDataSize) {
  std::lock_guard guard(mutex_);
  // A normal read needs the procedure id from the caller's buffer, and a size query has no buffer.
  // The size depends on the channel count alone, so it is worked out here without naming a
  // procedure.
  if (address.selector == kPropIOProcStreamUsage) {
    const auto* d = snap_.device(object);
    const auto g = aggregates_.find(object);
    if (!d && g == aggregates_.end()) return kBadObjectError;
    // A scope other than input is counted as output, where an aggregate has no channels.
    const int channels = d ? (isInput(address.scope) ? d->inputChannels : d->outputChannels)
                           : (isInput(address.scope) ? g->second->channels : 0);
    outDataSize = static_cast<std::uint32_t>(StreamUsage::sizeFor(channels > 0 ? 1 : 0));
    return kNoError;
  }
  // For the other properties the value is built in full and measured, so the size comes from the
  // same code that later delivers the data.
  Bytes bytes;
  std::size_t elementSize = 0;
  if (const Status s = read(object, address, qualifierSize, qualifier, nullptr, bytes, elementSize); s != kNoError)
    return s;
  outDataSize = static_cast<std::uint32_t>(bytes.size());
  return kNoError;
}

Status PipeWireHardware::getPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                                         const void* qualifier, std::uint32_t& ioDataSize, void* outData) {
  std::lock_guard guard(mutex_);
  if (!outData) return kParamError;
  Bytes bytes;
  std::size_t elementSize = 0;
  // outData is handed in as input too, because for stream usage it holds the procedure id on
  // entry. The result is built in `bytes`, so the caller's buffer is not overwritten while it is
  // still being read.
  if (const Status s = read(object, address, qualifierSize, qualifier, outData, bytes, elementSize); s != kNoError)
    return s;
  std::size_t n = bytes.size();
  // A list is cut to whole elements: with 4-byte elements and room for 10 bytes, 10 / 4 * 4 gives
  // 8, so two elements are copied. A single value that does not fit is an error, and ioDataSize
  // then keeps its value.
  if (ioDataSize < n) {
    if (elementSize == 0) return kBadPropertySizeError;
    n = ioDataSize / elementSize * elementSize;
  }
  if (n > 0) std::memcpy(outData, bytes.data(), n);
  ioDataSize = static_cast<std::uint32_t>(n);
  return kNoError;
}

bool PipeWireHardware::hasProperty(ObjectID object, const PropertyAddress& address) {
  std::lock_guard guard(mutex_);
  // Answered without a read, which would need a procedure id; a known device or aggregate has this
  // property in whatever scope is asked.
  if (address.selector == kPropIOProcStreamUsage) return snap_.device(object) || aggregates_.count(object);
  Bytes bytes;
  std::size_t elementSize = 0;
  // A stand-by qualifier: without it, the translation from process id would fail on its size check
  // and look like a missing property.
  std::int32_t pid = 0;
  const Status s = read(object, address, sizeof pid, &pid, nullptr, bytes, elementSize);
  // kParamError means that the property exists but wanted input that this query does not supply.
  return s == kNoError || s == kParamError;
}

Status PipeWireHardware::setPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t,
                                         const void*, std::uint32_t dataSize, const void* data) {
  if (!data) return kParamError;
  Changes changes;
  Status status = kNoError;
  {
    // Both locks are needed because a write may publish new procedure sets or change the metadata.
    // The early returns in this block happen before a change is recorded, so they leave no
    // notification unsent.
    PipeWireConnection::Lock lock(*conn_);
    std::lock_guard guard(mutex_);
    if (object == kSystemObject) {
      const bool output = address.selector == kPropDefaultOutputDevice;
      if (!output && address.selector != kPropDefaultInputDevice) return kUnknownPropertyError;
      if (dataSize != sizeof(ObjectID)) return kBadPropertySizeError;
      ObjectID id = 0;
      std::memcpy(&id, data, sizeof id);
      const auto* d = snap_.device(id);
      // The chosen device must have channels in the direction concerned: a microphone without
      // outputs is refused as default output.
      if (!d || (output ? d->outputChannels : d->inputChannels) == 0) return kBadObjectError;
      const std::string value = metadataValueNaming(output ? d->sinkName : d->sourceName);
      Tap* tapped = nullptr;  // the tap over the chosen interface
      Tap* holder = nullptr;  // the tap whose sink holds the default
      // The loop matters for the output direction alone; for an input both pointers stay null and
      // the metadata is written directly.
      for (auto& [tid, t] : taps_) {
        if (!output) continue;
        if (t->device == id && t->sink) tapped = t.get();
        if (t->holder()) holder = t.get();
      }
      // The tapped interface chosen: its tap takes the default (when it does not hold it). Another
      // device chosen while a tap holds the default: what it hands back.
      if (tapped) {
        if (!tapped->holder()) takeDefaultLocked(*tapped->sink);
      } else if (holder) {
        // The capture sink keeps the default for now. The new choice is stored with it and comes
        // into force when destroyProcessTap has it handed back.
        holder->holder()->setDefaultToHandBack(value);
      } else {
        metadata_->set(output ? kConfiguredSinkKey : kConfiguredSourceKey, value);
      }
    } else if (const auto* d = snap_.device(object)) {
      status = writeDevice(*d, address, dataSize, data, changes);
    } else if (const auto g = aggregates_.find(object); g != aggregates_.end()) {
      // Stream usage is the one thing that can be written on an aggregate; its other properties
      // are fixed when it is created.
      status = address.selector == kPropIOProcStreamUsage ? writeUsage(g->second->procs, address, dataSize, data)
                                                          : kIllegalOperationError;
    } else {
      // Processes and taps exist but have nothing to write, which is told apart from an id that
      // names no such object.
      status = snap_.process(object) || taps_.count(object) ? kUnknownPropertyError : kBadObjectError;
    }
  }
  notify(changes);
  return status;
}

// Shared by devices and aggregates. It needs both locks held, because it ends in
// updateNodesLocked.
Status PipeWireHardware::writeUsage(std::vector<IOProc>& procs, const PropertyAddress& a, std::uint32_t size,
                                    const void* data) {
  if (!isOutput(a.scope) && !isInput(a.scope)) return kUnknownPropertyError;
  if (size < StreamUsage::sizeFor(0)) return kBadPropertySizeError;
  StreamUsage header;
  std::memcpy(&header, data, StreamUsage::sizeFor(0));
  const auto p = std::find_if(procs.begin(), procs.end(), [&](const IOProc& q) { return q.id == header.ioProc; });
  if (p == procs.end()) return kBadObjectError;
  // There is at most one stream per direction, so a caller that describes more has the wrong
  // layout in mind.
  if (header.numberStreams > 1) return kBadPropertySizeError;
  if (header.numberStreams == 1) (isInput(a.scope) ? p->inputOn : p->outputOn) = header.streamIsOn[0] != 0;
  // The data thread works from copies of the flags in the published set, so a new set has to go
  // out for a running node to notice.
  updateNodesLocked();
  return kNoError;
}

Status PipeWireHardware::writeDevice(const DeviceEntry& d, const PropertyAddress& a, std::uint32_t size,
                                     const void* data, Changes& changes) {
  switch (a.selector) {
    case kPropPreferredChannelLayout: {
      if (!isOutput(a.scope) || d.outputChannels == 0) return kUnknownPropertyError;
      // The size is checked twice: first that the fixed part is there, so that the description
      // count can be read, then that the buffer holds as many descriptions as that count says.
      if (size < ChannelLayout::sizeFor(0)) return kBadPropertySizeError;
      ChannelLayout header;
      std::memcpy(&header, data, ChannelLayout::sizeFor(0));
      if (size < ChannelLayout::sizeFor(header.numberDescriptions)) return kBadPropertySizeError;
      std::vector<std::uint32_t> labels;
      if (header.tag == kLayoutTagUseChannelDescriptions) {
        const auto* bytes = static_cast<const std::byte*>(data) + offsetof(ChannelLayout, descriptions);
        // Surplus descriptions are dropped: 10 of them on an 8-channel device store 8 labels. A
        // stored layout can therefore exceed the channel count only if the device has fewer
        // channels later, which readDevice checks for.
        const std::size_t n = std::min<std::size_t>(header.numberDescriptions, static_cast<std::size_t>(d.outputChannels));
        for (std::size_t i = 0; i < n; ++i) {
          ChannelDescription desc;
          // Copied byte by byte because the caller's buffer need not be aligned for a
          // ChannelDescription.
          std::memcpy(&desc, bytes + i * sizeof(ChannelDescription), sizeof desc);
          labels.push_back(desc.label);
        }
      }
      // Under a tag other than channel descriptions the label list is empty, so storing it also
      // clears labels saved earlier.
      state_->setLayout(d.uid, header.tag, std::move(labels));
      // Recorded here and sent by setPropertyData once the locks are released, so a listener can
      // read the new layout without blocking on mutex_.
      changes.push_back({d.id, {kPropPreferredChannelLayout, kScopeOutput, kElementMain}});
      return kNoError;
    }
    case kPropPreferredStereoChannels: {
      if (!isOutput(a.scope) || d.outputChannels == 0) return kUnknownPropertyError;
      // The value is exactly two 32-bit channel numbers, 8 bytes in total.
      if (size != 8) return kBadPropertySizeError;
      std::array<std::uint32_t, 2> pair{};
      std::memcpy(pair.data(), data, 8);
      const auto n = static_cast<std::uint32_t>(d.outputChannels);
      // Both numbers count from 1 to the channel count: with 2 outputs {2, 1} is accepted, while
      // {0, 1} and {2, 3} are refused. The same channel twice, as in {1, 1}, is allowed.
      if (pair[0] < 1 || pair[0] > n || pair[1] < 1 || pair[1] > n) return kIllegalOperationError;
      state_->setStereoPair(d.uid, pair);
      changes.push_back({d.id, {kPropPreferredStereoChannels, kScopeOutput, kElementMain}});
      return kNoError;
    }
    case kPropNominalSampleRate: {
      // Writing the rate the graph already runs at succeeds and changes nothing, so a caller may
      // set it without checking first.
      if (size != sizeof(double)) return kBadPropertySizeError;
      double wanted = 0;
      std::memcpy(&wanted, data, sizeof wanted);
      // One rate for the whole graph: other rates are not the device's to choose.
      return wanted == static_cast<double>(rate_) ? kNoError : kUnsupportedFormatError;
    }
    case kPropIOProcStreamUsage: {
      const auto it = devices_.find(d.id);
      if (it == devices_.end()) return kBadObjectError;
      return writeUsage(it->second->procs, a, size, data);
    }
    // A trial read separates the two refusals: a property the device does not have in this scope
    // is unknown, while one that exists but cannot be written is an illegal operation.
    default: {
      Bytes bytes;
      std::size_t elementSize = 0;
      return readDevice(d, a, nullptr, bytes, elementSize) == kUnknownPropertyError ? kUnknownPropertyError
                                                                                     : kIllegalOperationError;
    }
  }
}

}  // namespace ambio::platform::hw::pipewire
