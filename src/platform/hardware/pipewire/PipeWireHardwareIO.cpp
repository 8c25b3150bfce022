// I/O procedures, the nodes that run them, the links the application makes, the tap and the
// aggregate device over it, and time translation.
#include <pipewire/pipewire.h>

#include <QUuid>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <unistd.h>

#include "platform/hardware/pipewire/PipeWireChannelMap.h"
#include "platform/hardware/pipewire/PipeWireConnection.h"
#include "platform/hardware/pipewire/PipeWireHardwareObjects.h"
#include "platform/hardware/pipewire/PipeWireMetadata.h"
#include "platform/hardware/pipewire/PipeWireState.h"
#include "platform/time/Clock.h"

namespace ambio::platform::hw::pipewire {

namespace {

constexpr std::uint32_t kStampFlags = kTimeStampSampleTimeValid | kTimeStampHostTimeValid | kTimeStampRateScalarValid;

// Returns the registry id of the node's port with this name, or 0 when the registry has no such
// port. reconcileLinksLocked reads the 0 as "not there yet".
std::uint32_t portNamed(const PipeWireRegistry& registry, std::uint32_t node, const std::string& direction,
                        const std::string& name) {
  for (const auto* p : registry.ports(node, direction, false))
    if (p->prop(PW_KEY_PORT_NAME) == name) return p->id;
  return 0;
}

}  // namespace

// ---- Procedures ----

std::vector<PipeWireHardware::IOProc>* PipeWireHardware::procsOf(ObjectID device) {
  // Null also comes back for a device the snapshot knows but that has had no procedure and no tap
  // capture, because its DeviceState is made on demand. Callers that must tell this from an
  // unknown device check snap_ themselves.
  if (const auto it = devices_.find(device); it != devices_.end()) return &it->second->procs;
  if (const auto it = aggregates_.find(device); it != aggregates_.end()) return &it->second->procs;
  return nullptr;
}

// Makes the state on first use. The reference points into a heap object, so further insertions
// into devices_ leave it valid, but updateNodesLocked erases a state that has neither a node nor
// procedures.
PipeWireHardware::DeviceState& PipeWireHardware::deviceState(const DeviceEntry& d) {
  auto& slot = devices_[d.id];
  if (!slot) {
    slot = std::make_unique<DeviceState>();
    slot->id = d.id;
    slot->uid = d.uid;
  }
  return *slot;
}

Status PipeWireHardware::createIOProc(ObjectID device, IOBlock block, IOProcID& outProc) {
  // The connection lock is not needed here: a new procedure is not started, so no node changes and
  // nothing is published to the data thread.
  std::lock_guard guard(mutex_);
  if (!block) return kParamError;
  std::vector<IOProc>* procs = nullptr;
  if (const auto* d = snap_.device(device)) procs = &deviceState(*d).procs;
  else if (const auto it = aggregates_.find(device); it != aggregates_.end()) procs = &it->second->procs;
  if (!procs) return kBadDeviceError;
  // A published ProcSet has room for kMaxProcs entries, so a device is not given more procedures
  // than one set can carry.
  if (procs->size() >= static_cast<std::size_t>(PipeWireDuplexNode::kMaxProcs)) return kUnspecifiedError;
  IOProc p;
  p.id = nextProc_++;
  // The block gets its own heap allocation because a ProcSet stores its raw address, which has to
  // stay the same when the vector of procedures grows or shifts on erase.
  p.block = std::make_shared<IOBlock>(std::move(block));
  procs->push_back(std::move(p));
  outProc = procs->back().id;
  return kNoError;
}

Status PipeWireHardware::destroyIOProc(ObjectID device, IOProcID proc) {
  std::shared_ptr<IOBlock> dropped;  // freed after the data thread let go of it
  {
    // The connection lock comes before mutex_, here and in the other methods that take both.
    // Taking them the other way round could deadlock against those.
    PipeWireConnection::Lock lock(*conn_);
    std::lock_guard guard(mutex_);
    auto* procs = procsOf(device);
    if (!procs) return kBadDeviceError;
    const auto it = std::find_if(procs->begin(), procs->end(), [&](const IOProc& p) { return p.id == proc; });
    if (it == procs->end()) return kIllegalOperationError;
    // The published set may still point at this block. The extra reference keeps it alive until
    // updateNodesLocked has replaced the set and waited for the data thread; it is declared
    // outside the scope, so a final release happens with both locks already dropped.
    dropped = it->block;
    procs->erase(it);
    updateNodesLocked();
  }
  return kNoError;
}

Status PipeWireHardware::startDevice(ObjectID device, IOProcID proc) {
  PipeWireConnection::Lock lock(*conn_);
  std::lock_guard guard(mutex_);
  const bool known = snap_.device(device) || aggregates_.count(device);
  if (!known) return kBadDeviceError;
  // Procedure 0 names no procedure. The call succeeds for a known device but marks nothing as
  // started, so no node comes of it.
  if (proc == 0) return kNoError;
  auto* procs = procsOf(device);
  if (!procs) return kIllegalOperationError;
  const auto it = std::find_if(procs->begin(), procs->end(), [&](const IOProc& p) { return p.id == proc; });
  if (it == procs->end()) return kIllegalOperationError;
  it->started = true;
  updateNodesLocked();
  // A node made a moment ago may not have its ports in the registry yet. Its links are then left
  // out and linksIncomplete_ is set, so a later pass has to make them.
  reconcileLinksLocked();
  return kNoError;
}

Status PipeWireHardware::stopDevice(ObjectID device, IOProcID proc) {
  PipeWireConnection::Lock lock(*conn_);
  std::lock_guard guard(mutex_);
  auto* procs = procsOf(device);
  // No state means nothing was ever registered that could be running, so stopping a device the
  // snapshot knows is a success.
  if (!procs) return snap_.device(device) ? kNoError : kBadDeviceError;
  if (proc != 0) {
    const auto it = std::find_if(procs->begin(), procs->end(), [&](const IOProc& p) { return p.id == proc; });
    if (it == procs->end()) return kIllegalOperationError;
    it->started = false;
  }
  updateNodesLocked();
  return kNoError;
}

// A device without a group of its own gets one named after this process, so such devices share a
// group: with process id 4242 it is the prefix followed by 4242.
std::string PipeWireHardware::groupFor(const DeviceEntry& d) const {
  return d.group.empty() ? std::string(kOwnNodePrefix) + std::to_string(::getpid()) : d.group;
}

// Brings the nodes in line with the started flags and needs both locks held. It works out which
// interfaces a running aggregate captures from, then makes, updates or withdraws each device's
// node. Publishing a set gives back the one it replaces, and those are kept until the data thread
// can no longer be reading them.
void PipeWireHardware::updateNodesLocked() {
  std::vector<std::unique_ptr<PipeWireDuplexNode::ProcSet>> retired;
  std::vector<std::unique_ptr<PipeWireDuplexNode>> released;

  // Copies the started procedures into a fixed-size set the data thread can walk without a lock.
  // The entries hold raw block pointers and copies of the stream flags, so a change to a flag
  // takes effect when a new set is published.
  auto setOf = [](const std::vector<IOProc>& procs) {
    auto set = std::make_unique<PipeWireDuplexNode::ProcSet>();
    for (const auto& p : procs)
      if (p.started && set->count < PipeWireDuplexNode::kMaxProcs)
        set->entries[set->count++] = {p.block.get(), p.inputOn, p.outputOn};
    return set;
  };

  // Which devices' nodes carry a running capture: the interface each started aggregate taps.
  std::map<ObjectID, std::vector<IOProc>> capture;
  for (const auto& [id, g] : aggregates_) {
    if (std::none_of(g->procs.begin(), g->procs.end(), [](const IOProc& p) { return p.started; })) continue;
    for (ObjectID tapID : g->taps)
      if (const auto t = taps_.find(tapID); t != taps_.end()) {
        auto& list = capture[t->second->device];
        // The whole list is appended, stopped procedures included; setOf filters them later.
        // Several aggregates over one interface add up here, and setOf cuts the sum at kMaxProcs.
        list.insert(list.end(), g->procs.begin(), g->procs.end());
        // Makes sure the tapped interface has an entry in devices_ even when it has no procedures
        // of its own; otherwise the loop below would not visit it and the capture would get no
        // node.
        if (const auto* d = snap_.device(t->second->device)) deviceState(*d);
        break;  // one tap per aggregate is what the engine makes
      }
  }

  for (auto& [id, d] : devices_) {
    const bool deviceRuns = std::any_of(d->procs.begin(), d->procs.end(), [](const IOProc& p) { return p.started; });
    const auto cap = capture.find(id);
    const bool captureRuns = cap != capture.end();
    if (!deviceRuns && !captureRuns) {
      // Both sets are withdrawn before the node is put aside. The node itself is destroyed further
      // down, after the wait, since the data thread may be in the middle of a cycle with it.
      if (d->node) {
        retired.push_back(d->node->publishDeviceProcs(nullptr));
        retired.push_back(d->node->publishCaptureProcs(nullptr));
        released.push_back(std::move(d->node));
      }
      continue;
    }
    if (!d->node) {
      const auto* entry = snap_.device(id);
      if (!entry || !d->alive) continue;  // a device that has gone gets no new node
      PipeWireDuplexNode::Spec spec;
      spec.nodeName = std::string(kOwnNodePrefix) + "io." + std::to_string(id);
      spec.group = groupFor(*entry);
      // The tap ports mirror the outputs: an interface with 8 outputs and 2 inputs gets a node
      // with 8 outputs, 2 inputs and 8 tap ports.
      spec.outputs = entry->outputChannels;
      spec.inputs = entry->inputChannels;
      spec.taps = entry->outputChannels;
      spec.rate = rate_;
      spec.latencyFrames = quantum_;
      spec.hostOffsetNs = hostOffsetNs_;
      d->node = std::make_unique<PipeWireDuplexNode>(conn_->core(), spec);
      // A node that could not be made is dropped, leaving the pointer null, so the next call tries
      // again. The procedures keep their started flags.
      if (!d->node->ok()) {
        d->node.reset();
        continue;
      }
    }
    retired.push_back(d->node->publishDeviceProcs(setOf(d->procs)));
    retired.push_back(d->node->publishCaptureProcs(captureRuns ? setOf(cap->second) : nullptr));
  }
  // Once the data thread has finished its cycle, nothing can still use what was replaced.
  const bool replaced = !released.empty() || std::any_of(retired.begin(), retired.end(), [](const auto& s) { return s != nullptr; });
  // The wait must come before the two clears: the old sets and nodes are freed there. It is
  // skipped when no set came back and no node was released.
  if (replaced) conn_->waitForDataThread();
  retired.clear();
  released.clear();
  // Drops states nothing needs any more, such as one made just for a capture that has ended. A
  // state with procedures stays, even without a node, so that they can still be destroyed or
  // started.
  for (auto it = devices_.begin(); it != devices_.end();) {
    if (!it->second->node && it->second->procs.empty()) it = devices_.erase(it);
    else ++it;
  }
}

// ---- Links ----

void PipeWireHardware::reconcileLinksLocked() {
  // The rest computes the complete list of wanted port pairs and then compares it with ownLinks_,
  // so repeated calls with an unchanged graph settle on the same links. Both locks must be held.
  if (!conn_ || !conn_->connected()) return;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> wanted;
  bool incomplete = false;
  auto want = [&](std::uint32_t out, std::uint32_t in) {
    if (out == 0 || in == 0) {
      incomplete = true;
      return;
    }
    // The application's render never feeds its own capture sink (that would loop back to itself).
    if (const auto* port = registry_.find(in))
      if (const auto* node = registry_.find(port->idProp(PW_KEY_NODE_ID).value_or(0)))
        if (isOwnCaptureSink(*node)) return;
    wanted.emplace_back(out, in);
  };

  for (const auto& [id, d] : devices_) {
    // A device without a node contributes no pairs, which is how its old links come to be removed
    // in the comparison below.
    if (!d->node || !d->alive) continue;
    const auto* entry = snap_.device(id);
    const std::uint32_t own = d->node->nodeId();
    // The node has no id in the graph yet, or the device has left the snapshot, so its ports
    // cannot be looked up.
    if (!entry || own == SPA_ID_INVALID) {
      incomplete = true;
      continue;
    }
    // Channels are paired by index up to the shorter side: 8 node outputs against 2 sink ports
    // give two links, 0 to 0 and 1 to 1.
    for (int i = 0; i < d->node->spec().outputs && i < static_cast<int>(entry->sinkPorts.size()); ++i)
      want(portNamed(registry_, own, "out", d->node->outputPortName(i)), entry->sinkPorts[static_cast<std::size_t>(i)]);
    for (int i = 0; i < d->node->spec().inputs && i < static_cast<int>(entry->sourcePorts.size()); ++i)
      want(entry->sourcePorts[static_cast<std::size_t>(i)], portNamed(registry_, own, "in", d->node->inputPortName(i)));
    // The capture sink's monitor into the tap ports, while an aggregate over its tap runs; a sink
    // made anew is read beside the one it replaces as soon as its ports are all there.
    for (const auto& [gid, g] : aggregates_) {
      if (std::none_of(g->procs.begin(), g->procs.end(), [](const IOProc& p) { return p.started; })) continue;
      for (ObjectID tapID : g->taps) {
        const auto t = taps_.find(tapID);
        if (t == taps_.end() || t->second->device != id) continue;
        // During a handover this yields the retiring sink and the new one, so one tap port can be
        // wanted from two monitors.
        for (const PipeWireCaptureSink* read : t->second->sinks()) {
          const auto* sink = registry_.find(read->nodeId());
          const auto monitors = sink ? registry_.ports(sink->id, "out", true) : std::vector<const PipeWireRegistry::Global*>{};
          // The new sink waits until its full set of monitors is there: with 8 channels and 5
          // monitors in the registry it is passed over, while the retiring sink is still read.
          if (read == t->second->sink.get() && t->second->retiring &&
              monitors.size() < static_cast<std::size_t>(read->spec().channels))
            continue;
          if (monitors.empty()) incomplete = true;
          for (int i = 0; i < d->node->spec().taps && i < static_cast<int>(monitors.size()); ++i)
            want(monitors[static_cast<std::size_t>(i)]->id, portNamed(registry_, own, "in", d->node->tapPortName(i)));
        }
      }
    }
  }

  // Links no longer wanted (or whose ports went away) go; wanted ones not there are made.
  for (auto it = ownLinks_.begin(); it != ownLinks_.end();) {
    const bool keep = std::find(wanted.begin(), wanted.end(), it->first) != wanted.end() &&
                      registry_.find(it->first.first) && registry_.find(it->first.second);
    if (keep) {
      ++it;
      continue;
    }
    // Destroying the proxy takes the link down. Entries in ownLinks_ are links made below, so
    // connections made by others are not touched.
    pw_proxy_destroy(it->second);
    it = ownLinks_.erase(it);
  }
  for (const auto& pair : wanted) {
    // A pair that someone else has already linked is left as it is and does not enter ownLinks_.
    if (ownLinks_.count(pair) || registry_.linked(pair.first, pair.second)) continue;
    const auto* outPort = registry_.find(pair.first);
    const auto* inPort = registry_.find(pair.second);
    if (!outPort || !inPort) continue;
    const std::string outNode = std::to_string(outPort->idProp(PW_KEY_NODE_ID).value_or(0));
    const std::string inNode = std::to_string(inPort->idProp(PW_KEY_NODE_ID).value_or(0));
    const std::string out = std::to_string(pair.first), in = std::to_string(pair.second);
    // With lingering off, the link goes away with this client's connection instead of staying
    // behind in the graph.
    pw_properties* props = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, outNode.c_str(), PW_KEY_LINK_OUTPUT_PORT,
                                             out.c_str(), PW_KEY_LINK_INPUT_NODE, inNode.c_str(),
                                             PW_KEY_LINK_INPUT_PORT, in.c_str(), PW_KEY_OBJECT_LINGER, "false",
                                             nullptr);
    auto* proxy = static_cast<pw_proxy*>(
        pw_core_create_object(conn_->core(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    pw_properties_free(props);
    // A failed creation leaves no entry, so the pair is tried again on the next call.
    if (proxy) ownLinks_[pair] = proxy;
  }
  wantedLinks_ = std::move(wanted);
  linksIncomplete_ = incomplete;
}

// ---- Taps and aggregate devices ----

Status PipeWireHardware::createProcessTap(const TapDescription& description, ObjectID& outTap) {
  Changes changes;
  {
    PipeWireConnection::Lock lock(*conn_);
    std::lock_guard guard(mutex_);
    const auto* d = snap_.deviceByUID(description.deviceUID);
    // A tap listens to what is played to the interface, so a device without outputs cannot have
    // one.
    if (!d || d->outputChannels == 0) return kBadDeviceError;
    if (description.stream != 0) return kIllegalOperationError;
    auto tap = std::make_unique<Tap>();
    tap->id = table_.idFor("tap:" + std::to_string(nextTap_++));
    tap->description = description;
    // The generated identifier is upper case; createAggregateDevice upper-cases both sides when it
    // matches, so a caller's own spelling works too.
    if (tap->description.uuid.empty())
      tap->description.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    tap->device = d->id;
    tap->channels = d->outputChannels;
    PipeWireCaptureSink::Spec spec;
    spec.nodeName = std::string(kOwnNodePrefix) + "capture." + std::to_string(tap->id);
    spec.description = "Tessaro Ambio";
    spec.channels = d->outputChannels;
    // The interface's speaker positions: PipeWire mixes each program onto them as it would onto
    // the interface itself, channel for channel where the programme names the same speakers.
    const PipeWireState::Device* saved = state_->find(d->uid);
    const bool laidOut = saved && saved->layoutTag == kLayoutTagUseChannelDescriptions;
    spec.positions = channelmap::capturePositions(d->outputChannels, d->positions, laidOut ? &saved->layout : nullptr,
                                                  saved ? saved->stereoPair : std::nullopt);
    spec.rate = rate_;
    tap->sink = std::make_unique<PipeWireCaptureSink>(conn_->core(), spec);
    // The check comes before the default is taken: on failure the tap is discarded with nothing to
    // undo in the metadata.
    if (!tap->sink->ok()) return kUnspecifiedError;
    takeDefaultLocked(*tap->sink);
    outTap = tap->id;
    taps_[tap->id] = std::move(tap);
    changes.push_back({kSystemObject, {kPropTapList, kScopeGlobal, kElementMain}});
  }
  notify(changes);
  return kNoError;
}

Status PipeWireHardware::destroyProcessTap(ObjectID tapID) {
  Changes changes;
  {
    PipeWireConnection::Lock lock(*conn_);
    std::lock_guard guard(mutex_);
    const auto it = taps_.find(tapID);
    if (it == taps_.end()) return kBadObjectError;
    // The default is handed back, and moved programs are released, while the tap still exists,
    // because erasing it destroys its sinks.
    if (auto* holder = it->second->holder()) holder->handBack(*metadata_);
    if (it->second->moved) it->second->moved->release(*metadata_);
    for (auto& [id, g] : aggregates_) g->taps.erase(std::remove(g->taps.begin(), g->taps.end(), tapID), g->taps.end());
    taps_.erase(it);
    // The tap is already gone from taps_ and from the aggregates, so this pass finds no capture
    // through it and the link pass drops its monitor links.
    updateNodesLocked();
    reconcileLinksLocked();
    changes.push_back({kSystemObject, {kPropTapList, kScopeGlobal, kElementMain}});
  }
  notify(changes);
  return kNoError;
}

Status PipeWireHardware::createAggregateDevice(const QVariantMap& description, ObjectID& outDevice) {
  Changes changes;
  {
    std::lock_guard guard(mutex_);
    const std::string uid = description.value(kAggregateUIDKey).toString().toStdString();
    // The identifier must be present and unused by both the devices of the snapshot and the other
    // aggregates.
    if (uid.empty() || snap_.deviceByUID(uid)) return kIllegalOperationError;
    for (const auto& [id, g] : aggregates_)
      if (g->uid == uid) return kIllegalOperationError;
    auto g = std::make_unique<Aggregate>();
    g->id = table_.idFor("aggregate:" + uid);
    g->inputStream = table_.idFor("aggregate:" + uid + ":in");
    g->uid = uid;
    g->name = description.value(kAggregateNameKey).toString().toStdString();
    // Entries that match no existing tap are passed over without an error, so the aggregate may
    // end up with no taps and 0 channels. Otherwise its channels are the sum over the matched
    // taps.
    for (const auto& entry : description.value(kAggregateTapListKey).toList()) {
      const auto tapUID = entry.toMap().value(kSubTapUIDKey).toString().toUpper().toStdString();
      for (const auto& [id, t] : taps_)
        if (QString::fromStdString(t->description.uuid).toUpper().toStdString() == tapUID) {
          g->taps.push_back(id);
          g->channels += t->channels;
        }
    }
    outDevice = g->id;
    aggregates_[g->id] = std::move(g);
  }
  notify(changes);
  return kNoError;
}

Status PipeWireHardware::destroyAggregateDevice(ObjectID device) {
  std::vector<std::shared_ptr<IOBlock>> dropped;
  {
    PipeWireConnection::Lock lock(*conn_);
    std::lock_guard guard(mutex_);
    const auto it = aggregates_.find(device);
    if (it == aggregates_.end()) return kBadDeviceError;
    // As in destroyIOProc, these references outlast the aggregate, so the blocks are released
    // after the data thread has let go of them and outside the locks.
    for (auto& p : it->second->procs) dropped.push_back(p.block);
    aggregates_.erase(it);
    updateNodesLocked();
    reconcileLinksLocked();
  }
  return kNoError;
}

// Former sink names match as well, so a default that still names a replaced sink leads to the
// right tap.
const PipeWireHardware::Tap* PipeWireHardware::tapOfSinkNamed(const std::string& name) const {
  for (const auto& [id, t] : taps_)
    if (t->hasSinkNamed(name)) return t.get();
  return nullptr;
}

// ---- Time ----

Status PipeWireHardware::translateTime(ObjectID device, const TimeStamp& in, TimeStamp& out) {
  std::optional<PipeWireClockAnchor::Value> anchor;
  {
    std::lock_guard guard(mutex_);
    if (!snap_.device(device) && !aggregates_.count(device)) return kBadDeviceError;
    // The device's own node; else any node of this application (one graph, one rate).
    ObjectID owner = device;
    // An aggregate has no node of its own; the node of the interface it taps supplies its clock.
    if (const auto g = aggregates_.find(device); g != aggregates_.end())
      for (ObjectID tapID : g->second->taps)
        if (const auto t = taps_.find(tapID); t != taps_.end()) owner = t->second->device;
    if (const auto it = devices_.find(owner); it != devices_.end() && it->second->node)
      anchor = it->second->node->clock().read();
    for (auto it = devices_.begin(); !anchor && it != devices_.end(); ++it)
      if (it->second->node) anchor = it->second->node->clock().read();
  }
  // With rate_ at 48000 the fallback spacing is about 20833.33 ns per sample, so sample 48000
  // falls at host time 1000000000.
  if (!anchor) {
    // Nothing runs yet: the graph's rate against host time from 0.
    anchor = PipeWireClockAnchor::Value{0, 0, 1e9 / rate_, 0};
  }
  double sample = 0;
  std::int64_t host = 0;
  // Host time wins when both input fields are valid; the sample time is then computed and not
  // taken from the input.
  if (in.flags & kTimeStampHostTimeValid) {
    host = static_cast<std::int64_t>(in.hostTime);
    sample = PipeWireClockAnchor::sampleAt(*anchor, host);
  } else if (in.flags & kTimeStampSampleTimeValid) {
    sample = in.sampleTime;
    host = PipeWireClockAnchor::hostAt(*anchor, sample);
  } else {
    return kParamError;
  }
  // The flags passed in `out` say which fields are wanted, with 0 meaning the full set. They must
  // be read before `out` is reset.
  const std::uint32_t want = out.flags ? out.flags : kStampFlags;
  out = TimeStamp{};
  if (want & kTimeStampSampleTimeValid) out.sampleTime = sample;
  // A sample far enough before the anchor gives a negative host time, which would wrap to a huge
  // unsigned value, so it is held at 0.
  if (want & kTimeStampHostTimeValid) out.hostTime = static_cast<std::uint64_t>(std::max<std::int64_t>(host, 0));
  // Nominal spacing over measured spacing: at 48000 a measured 20812.5 ns per sample gives about
  // 1.001, a device running slightly fast.
  if (want & kTimeStampRateScalarValid) out.rateScalar = (1e9 / rate_) / anchor->nsPerSample;
  out.flags = want & kStampFlags;
  return kNoError;
}

Status PipeWireHardware::getCurrentTime(ObjectID device, TimeStamp& out) {
  TimeStamp in;
  // The current time is the present host time put through translateTime, with the full set of
  // fields requested.
  in.hostTime = static_cast<std::uint64_t>(platform::Clock::nowNs());
  in.flags = kTimeStampHostTimeValid;
  out.flags = kStampFlags;
  return translateTime(device, in, out);
}

}  // namespace ambio::platform::hw::pipewire
