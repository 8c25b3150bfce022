// Property reads and writes of the virtual hardware: which object answers which selector, in
// which scope, with which record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/hardware/virtual/World.h"
#include "platform/hardware/virtual/WorldObjects.h"

namespace ambio::platform::hw {

namespace {

// A scope that is neither output nor input, the global one included, fails both tests. Each
// selector then decides for itself what that means: refuse, answer for the output side, or answer
// for both sides together.
bool isOutputScope(std::uint32_t scope) { return scope == kScopeOutput; }
bool isInputScope(std::uint32_t scope) { return scope == kScopeInput; }

}  // namespace

// Every read goes through here: the object's own answer, after any injected failure.
std::optional<World::PropertyValue> World::read(ObjectID object, const PropertyAddress& a, std::uint32_t qualifierSize,
                                                const void* qualifier, const void* inData, Status& status) const {
  // Callers hold mutex_ for the whole call, because the lookups and the readers below go through
  // maps and device fields it guards. On failure the status says why and nothing is returned, so a
  // caller never sees a half-filled value.
  PropertyValue v;
  if (object == kSystemObject) {
    status = readSystem(a, qualifierSize, qualifier, v);
  } else if (const auto* d = device(object)) {
    // inData is passed on to the device reader alone, for the one selector whose question arrives
    // in the caller's buffer.
    status = readDevice(*d, a, inData, v);
  } else if (const auto s = streams_.find(object); s != streams_.end() && device(s->second->device)) {
    // A stream answers only while device() still finds the device it belongs to. Otherwise the
    // search goes on and ends in kBadObjectError, as for an ID that was never given out.
    status = readStream(*s->second, a, v);
  } else if (const auto p = processes_.find(object); p != processes_.end()) {
    status = readProcess(*p->second, a, v);
  } else if (const auto t = taps_.find(object); t != taps_.end()) {
    status = readTap(*t->second, a, v);
  } else {
    status = kBadObjectError;
  }
  if (status != kNoError) return std::nullopt;
  return v;
}

// The qualifier matters to the process lookup alone; the other selectors ignore it.
Status World::readSystem(const PropertyAddress& a, std::uint32_t qualifierSize, const void* qualifier,
                         PropertyValue& v) const {
  switch (a.selector) {
    case kPropDevices: v = PropertyValue::array(deviceOrder_); return kNoError;
    case kPropDefaultOutputDevice: v = PropertyValue::scalar(defaultOutput_); return kNoError;
    case kPropDefaultInputDevice: v = PropertyValue::scalar(defaultInput_); return kNoError;
    case kPropClass: v = PropertyValue::scalar(kClassSystem); return kNoError;
    // Here and in the other readers a text property carries the value intern() returns, copied
    // bytewise by scalar(), so the reported size is that of this value and not the length of the
    // text.
    case kPropName: v = PropertyValue::scalar(intern("Virtual audio hardware")); return kNoError;
    case kPropTranslatePIDToProcess: {
      // The pid to look up arrives in the qualifier, so a missing or short one is refused before
      // it is read. A longer one is accepted and only its first four bytes count.
      if (qualifierSize < sizeof(std::int32_t) || !qualifier) return kBadPropertySizeError;
      std::int32_t pid = 0;
      std::memcpy(&pid, qualifier, sizeof pid);
      // A pid that no process object has is not an error: the answer is kUnknownObject with
      // kNoError, so callers must test the ID as well as the status.
      ObjectID found = kUnknownObject;
      for (const auto& [id, p] : processes_)
        if (p->pid == pid) found = id;
      v = PropertyValue::scalar(found);
      return kNoError;
    }
    case kPropProcessObjectList: {
      std::vector<ObjectID> ids;
      for (const auto& [id, p] : processes_) ids.push_back(id);
      v = PropertyValue::array(ids);
      return kNoError;
    }
    case kPropTapList: {
      std::vector<ObjectID> ids;
      for (const auto& [id, t] : taps_) ids.push_back(id);
      v = PropertyValue::array(ids);
      return kNoError;
    }
    default: return kUnknownPropertyError;
  }
}

Status World::readDevice(const Device& d, const PropertyAddress& a, const void* inData, PropertyValue& v) const {
  const bool output = isOutputScope(a.scope);
  const bool input = isInputScope(a.scope);
  // Both references fall back to the output side for every scope but input. Selectors for which
  // that would be a wrong answer test output and input themselves; latency relies on the fallback,
  // so a global read gives the output latency.
  const Rig::Direction& dir = input ? d.spec.input : d.spec.output;
  const std::vector<ObjectID>& scopeStreams = input ? d.inputStreams : d.outputStreams;
  switch (a.selector) {
    case kPropClass: v = PropertyValue::scalar(d.aggregate ? kClassAggregateDevice : kClassDevice); return kNoError;
    case kPropName:
      if (!d.spec.name) return kUnknownPropertyError;
      v = PropertyValue::scalar(intern(*d.spec.name));
      return kNoError;
    case kPropDeviceUID: v = PropertyValue::scalar(intern(d.spec.uid)); return kNoError;
    case kPropTransportType: v = PropertyValue::scalar(d.spec.transport); return kNoError;
    case kPropDeviceIsAlive: v = PropertyValue::scalar(std::uint32_t{1}); return kNoError;
    // Running means that at least one procedure is started. startDevice() with procedure 0
    // succeeds without starting one, so it does not change this answer.
    case kPropDeviceIsRunning: {
      const bool running = std::any_of(d.procs.begin(), d.procs.end(), [](const auto& p) { return p->started; });
      v = PropertyValue::scalar(std::uint32_t{running});
      return kNoError;
    }
    case kPropOwnedObjects: {
      std::vector<ObjectID> ids = d.outputStreams;
      ids.insert(ids.end(), d.inputStreams.begin(), d.inputStreams.end());
      v = PropertyValue::array(ids);
      return kNoError;
    }
    case kPropElementName: {
      if (!output && !input) return kUnknownPropertyError;
      // Elements count channels from 1, so element 2 reads channelNames[1], and element 0, the
      // device as a whole, has no name here. The lower bound must be tested before the subtraction
      // below, which would wrap round at 0.
      if (a.element < 1 || a.element > dir.channelNames.size()) return kUnknownPropertyError;
      const auto& name = dir.channelNames[a.element - 1];
      // A channel without a name answers as if the property did not exist, not with an empty text.
      if (!name) return kUnknownPropertyError;
      v = PropertyValue::scalar(intern(*name));
      return kNoError;
    }
    case kPropStreamConfiguration: {
      if (!output && !input) return kUnknownPropertyError;
      // The record has one buffer per stream: streams of 2 and 8 channels give numberBuffers 2,
      // with numberChannels 2 and 8. Its length depends on the count, so the bytes are sized and
      // zeroed first and then filled in place; what is not set below stays zero.
      const std::size_t n = dir.streams.size();
      v.bytes.assign(BufferList::sizeFor(n), std::byte{0});
      auto* list = reinterpret_cast<BufferList*>(v.bytes.data());
      list->numberBuffers = static_cast<std::uint32_t>(n);
      for (std::size_t i = 0; i < n; ++i) list->buffers[i].numberChannels = static_cast<std::uint32_t>(dir.streams[i]);
      return kNoError;
    }
    case kPropPreferredChannelLayout: {
      if (!output) return kUnknownPropertyError;
      // Labels are part of the answer only while the tag says that descriptions are used. With
      // another tag the record is the bare header with a count of 0.
      const std::size_t n = d.layoutTag == kLayoutTagUseChannelDescriptions ? d.layout.size() : 0;
      v.bytes.assign(ChannelLayout::sizeFor(n), std::byte{0});
      auto* layout = reinterpret_cast<ChannelLayout*>(v.bytes.data());
      layout->tag = d.layoutTag;
      layout->numberDescriptions = static_cast<std::uint32_t>(n);
      for (std::size_t i = 0; i < n; ++i) {
        ChannelDescription desc;
        desc.label = d.layout[i];
        std::memcpy(&layout->descriptions[i], &desc, sizeof desc);
      }
      return kNoError;
    }
    case kPropPreferredStereoChannels: {
      // A device with no stereo pair set reports the property as missing, so a caller can tell
      // this from a pair of channels 1 and 2.
      if (!output || !d.stereoPair) return kUnknownPropertyError;
      v = PropertyValue::array(std::vector<std::uint32_t>{(*d.stereoPair)[0], (*d.stereoPair)[1]});
      // Clearing the element size makes getPropertyData() refuse a buffer too short for both
      // channels, where an ordinary array would be cut to one.
      v.elementSize = 0;  // a fixed pair
      return kNoError;
    }
    // The rate comes from the clock, not from the spec, so a written rate shows once the clock has
    // taken it. A late change still waiting in pendingRate is not visible here, and an aggregate
    // built on a tapped device reads that device's rate, since they share one clock.
    case kPropNominalSampleRate: v = PropertyValue::scalar(d.clock->nominalRate()); return kNoError;
    case kPropAvailableNominalRates: v = PropertyValue::array(d.spec.availableRates); return kNoError;
    case kPropStreams:
      if (output || input) v = PropertyValue::array(scopeStreams);
      else {
        // Outside both scopes the list holds the output streams first and then the input streams,
        // the same order as the owned objects.
        std::vector<ObjectID> all = d.outputStreams;
        all.insert(all.end(), d.inputStreams.begin(), d.inputStreams.end());
        v = PropertyValue::array(all);
      }
      return kNoError;
    case kPropLatency: v = PropertyValue::scalar((input ? d.spec.input : d.spec.output).latencyFrames); return kNoError;
    case kPropSafetyOffset: v = PropertyValue::scalar(std::uint32_t{0}); return kNoError;
    case kPropBufferFrameSize: v = PropertyValue::scalar(d.spec.bufferFrames); return kNoError;
    case kPropIOProcStreamUsage: {
      if (!output && !input) return kUnknownPropertyError;
      // The caller names the procedure in the buffer that will receive the answer. A size query or
      // a trial read has no such buffer, so both are handled before they get here.
      if (!inData) return kParamError;
      IOProcID procID = 0;
      std::memcpy(&procID, inData, sizeof procID);
      const auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == procID; });
      if (it == d.procs.end()) return kBadObjectError;
      const auto& flags = input ? (*it)->inputOn : (*it)->outputOn;
      // The flags come back in stream order, one per stream of the scope. The procedure ID is
      // written into the record again because the answer overwrites the buffer it came in.
      v.bytes.assign(StreamUsage::sizeFor(flags.size()), std::byte{0});
      auto* usage = reinterpret_cast<StreamUsage*>(v.bytes.data());
      usage->ioProc = procID;
      usage->numberStreams = static_cast<std::uint32_t>(flags.size());
      for (std::size_t i = 0; i < flags.size(); ++i) usage->streamIsOn[i] = flags[i];
      return kNoError;
    }
    default: return kUnknownPropertyError;
  }
}

Status World::readStream(const Stream& s, const PropertyAddress& a, PropertyValue& v) const {
  switch (a.selector) {
    case kPropClass: v = PropertyValue::scalar(kClassStream); return kNoError;
    case kPropLatency: v = PropertyValue::scalar(s.latencyFrames); return kNoError;
    case kPropStreamDirection: v = PropertyValue::scalar(std::uint32_t{s.input}); return kNoError;
    case kPropStreamStartingChannel: v = PropertyValue::scalar(s.startingChannel); return kNoError;
    default: return kUnknownPropertyError;
  }
}

Status World::readProcess(const Process& p, const PropertyAddress& a, PropertyValue& v) const {
  // A negative source marks this process itself, whose activity is read from the devices'
  // procedures. Other processes are simulated sources, and theirs is read from sources_.
  const bool own = p.source < 0;
  switch (a.selector) {
    case kPropClass: v = PropertyValue::scalar(kClassProcess); return kNoError;
    case kPropProcessPID: v = PropertyValue::scalar(p.pid); return kNoError;
    case kPropName: v = PropertyValue::scalar(intern(p.name)); return kNoError;
    case kPropProcessBundleID: v = PropertyValue::scalar(intern(p.bundleID)); return kNoError;
    case kPropProcessIsRunningInput:
    case kPropProcessIsRunningOutput:
    case kPropProcessDevices: {
      // The three selectors share one device list. For the device list itself only the input scope
      // asks for inputs, so a global read lists the devices used for output.
      const bool wantInput = a.selector == kPropProcessIsRunningInput ||
                             (a.selector == kPropProcessDevices && isInputScope(a.scope));
      std::vector<ObjectID> ids;
      if (own) {
        for (ObjectID id : deviceOrder_) {
          const auto* d = device(id);
          const int channels = wantInput ? d->inputChannels() : d->outputChannels();
          // A device counts once it has channels in the wanted direction and a started procedure.
          // The per-stream flags are not looked at, so a procedure with its inputs switched off
          // still makes an input device count.
          if (channels > 0 && std::any_of(d->procs.begin(), d->procs.end(), [](const auto& q) { return q->started; }))
            ids.push_back(id);
        }
      } else if (!wantInput && sources_[static_cast<std::size_t>(p.source)].playing) {
        // A source only plays, so a question about input leaves the list empty, and so does a
        // source for which sourceDevice() finds no device.
        if (const auto* d = sourceDevice(static_cast<std::size_t>(p.source))) ids.push_back(d->id);
      }
      // The two running selectors reduce the list to a flag: 1 if it holds a device, 0 if it is
      // empty.
      if (a.selector == kPropProcessDevices) v = PropertyValue::array(ids);
      else v = PropertyValue::scalar(std::uint32_t{!ids.empty()});
      return kNoError;
    }
    default: return kUnknownPropertyError;
  }
}

Status World::readTap(const Tap& t, const PropertyAddress& a, PropertyValue& v) const {
  switch (a.selector) {
    case kPropClass: v = PropertyValue::scalar(kClassTap); return kNoError;
    case kPropTapUID: v = PropertyValue::scalar(intern(t.description.uuid)); return kNoError;
    case kPropName: v = PropertyValue::scalar(intern(t.description.name)); return kNoError;
    default: return kUnknownPropertyError;
  }
}

// ---- The call surface ----

Status World::getPropertyDataSize(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                                  const void* qualifier, std::uint32_t& outDataSize) {
  // Changes whose time has come, such as a late rate change, are applied first so that the answer
  // is the one due now. This is done before mutex_ is taken, as in the cycle code.
  applyDueEvents(Clock::nowNs());
  std::lock_guard guard(mutex_);
  if (auto s = injectedFailure("size", object, address.selector)) return *s;
  Status status = kNoError;
  // Stream usage needs a procedure to describe; its size only needs the stream count.
  if (address.selector == kPropIOProcStreamUsage) {
    const auto* d = device(object);
    if (!d) return kBadObjectError;
    // createIOProc() gives each procedure one flag per stream, so the stream count yields the same
    // size as the real record. Any scope but input counts the output streams here, while reading
    // the data in such a scope is refused.
    const auto& streams = isInputScope(address.scope) ? d->inputStreams : d->outputStreams;
    outDataSize = static_cast<std::uint32_t>(StreamUsage::sizeFor(streams.size()));
    return kNoError;
  }
  const auto v = read(object, address, qualifierSize, qualifier, nullptr, status);
  if (!v) return status;
  outDataSize = static_cast<std::uint32_t>(v->bytes.size());
  return kNoError;
}

Status World::getPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                              const void* qualifier, std::uint32_t& ioDataSize, void* outData) {
  applyDueEvents(Clock::nowNs());
  std::lock_guard guard(mutex_);
  if (auto s = injectedFailure("get", object, address.selector)) return *s;
  if (!outData) return kParamError;
  Status status = kNoError;
  // outData goes in as inData too: for stream usage it holds the procedure ID on entry and the
  // record on return. The value is built in its own storage and copied out afterwards, so the two
  // uses do not collide.
  const auto v = read(object, address, qualifierSize, qualifier, outData, status);
  if (!v) return status;
  std::size_t n = v->bytes.size();
  if (ioDataSize < n) {
    if (v->elementSize == 0) return kBadPropertySizeError;
    // An array is cut to the whole elements that fit: with 8-byte elements and a 20-byte buffer,
    // 20 / 8 * 8 = 16 bytes, so two elements. A buffer smaller than one element succeeds with 0
    // bytes. Values with element size 0 are given whole or refused.
    n = ioDataSize / v->elementSize * v->elementSize;
  }
  if (n > 0) std::memcpy(outData, v->bytes.data(), n);
  // The caller learns how much was copied, not how much there was; the full size comes from
  // getPropertyDataSize(). After an error ioDataSize keeps the value it came with.
  ioDataSize = static_cast<std::uint32_t>(n);
  return kNoError;
}

bool World::hasProperty(ObjectID object, const PropertyAddress& address) {
  std::lock_guard guard(mutex_);
  // Stream usage cannot be tried out without a procedure ID, so every device is said to have it,
  // whatever the scope.
  if (address.selector == kPropIOProcStreamUsage) return device(object) != nullptr;
  Status status = kNoError;
  std::int32_t pid = 0;
  // Presence is found by a trial read, so a property with no value at the moment, such as an unset
  // stereo pair, counts as absent. The zero pid serves as a qualifier of the right size, so that
  // the process lookup is not taken for missing. No injected failure applies here.
  return read(object, address, sizeof pid, &pid, nullptr, status).has_value() || status == kParamError;
}

Status World::setPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t /*qualifierSize*/,
                              const void* /*qualifier*/, std::uint32_t dataSize, const void* data) {
  applyDueEvents(Clock::nowNs());
  std::vector<std::pair<ObjectID, PropertyAddress>> changed;
  Status status = kNoError;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("set", object, address.selector)) return *s;
    if (!data) return kParamError;
    if (object == kSystemObject) {
      if (address.selector != kPropDefaultOutputDevice && address.selector != kPropDefaultInputDevice)
        return kUnknownPropertyError;
      if (dataSize != sizeof(ObjectID)) return kBadPropertySizeError;
      ObjectID id = 0;
      std::memcpy(&id, data, sizeof id);
      const auto* d = device(id);
      const bool output = address.selector == kPropDefaultOutputDevice;
      // A default device must be a real one with channels in the direction concerned: an
      // aggregate, or an output-only device offered as default input, is refused.
      if (!d || d->aggregate || (output ? d->outputChannels() : d->inputChannels()) == 0) return kBadObjectError;
      ObjectID& slot = output ? defaultOutput_ : defaultInput_;
      // Writing the device that is already the default succeeds without a notification and without
      // saving.
      if (slot != id) {
        slot = id;
        changed.push_back({kSystemObject, {address.selector, kScopeGlobal, kElementMain}});
        saveState();
      }
    } else if (auto* d = device(object)) {
      status = writeDevice(*d, address, dataSize, data, changed);
    } else {
      // The status tells a known object that has nothing to write from an ID that does not exist.
      status = streams_.count(object) || processes_.count(object) || taps_.count(object) ? kUnknownPropertyError
                                                                                          : kBadObjectError;
    }
  }
  // Notified only after mutex_ is released, so that nothing notify() runs does so under this
  // call's lock. A refused write leaves the list empty.
  notify(changed);
  return status;
}

Status World::writeDevice(Device& d, const PropertyAddress& a, std::uint32_t size, const void* data,
                          std::vector<std::pair<ObjectID, PropertyAddress>>& changed) {
  switch (a.selector) {
    case kPropPreferredChannelLayout: {
      if (!isOutputScope(a.scope) || d.outputChannels() == 0) return kUnknownPropertyError;
      // The size is checked twice: first for the header, so that its count may be read, then for
      // as many descriptions as that count claims. The device is changed only after both, so a
      // refused write leaves the old layout whole.
      if (size < ChannelLayout::sizeFor(0)) return kBadPropertySizeError;
      ChannelLayout header;
      std::memcpy(&header, data, ChannelLayout::sizeFor(0));
      if (size < ChannelLayout::sizeFor(header.numberDescriptions)) return kBadPropertySizeError;
      d.layoutTag = header.tag;
      // The old labels go even when the new tag uses none, so they do not come back if a later
      // write returns to descriptions.
      d.layout.clear();
      if (header.tag == kLayoutTagUseChannelDescriptions) {
        const auto* bytes = static_cast<const std::byte*>(data) + offsetof(ChannelLayout, descriptions);
        // Descriptions beyond the device's channels are dropped: 8 of them written to a 2-channel
        // device leave 2 labels. Fewer than the channels are kept as they are, without padding.
        const std::size_t n = std::min<std::size_t>(header.numberDescriptions, static_cast<std::size_t>(d.outputChannels()));
        for (std::size_t i = 0; i < n; ++i) {
          ChannelDescription desc;
          std::memcpy(&desc, bytes + i * sizeof(ChannelDescription), sizeof desc);
          d.layout.push_back(desc.label);
        }
      }
      d.layoutWritten = true;
      changed.push_back({d.id, {kPropPreferredChannelLayout, kScopeOutput, kElementMain}});
      saveState();
      return kNoError;
    }
    case kPropPreferredStereoChannels: {
      if (!isOutputScope(a.scope) || d.outputChannels() == 0) return kUnknownPropertyError;
      if (size != 8) return kBadPropertySizeError;
      std::array<std::uint32_t, 2> pair{};
      std::memcpy(pair.data(), data, 8);
      const auto n = static_cast<std::uint32_t>(d.outputChannels());
      // Channels count from 1: with 8 channels {1, 8} is accepted, {0, 1} and {8, 9} are not. The
      // same channel twice is allowed.
      if (pair[0] < 1 || pair[0] > n || pair[1] < 1 || pair[1] > n) return kIllegalOperationError;
      d.stereoPair = pair;
      d.stereoPairWritten = true;
      changed.push_back({d.id, {kPropPreferredStereoChannels, kScopeOutput, kElementMain}});
      saveState();
      return kNoError;
    }
    case kPropNominalSampleRate: {
      if (size != sizeof(double)) return kBadPropertySizeError;
      double rate = 0;
      std::memcpy(&rate, data, sizeof rate);
      // The rate must equal a listed one exactly; nothing is rounded to the nearest.
      if (std::find(d.spec.availableRates.begin(), d.spec.availableRates.end(), rate) == d.spec.availableRates.end())
        return kUnsupportedFormatError;
      const Clock::HostNs now = Clock::nowNs();
      switch (d.spec.rateChange) {
        case Rig::RateChange::refuse: return kNoError;  // silently keeps its rate, as some interfaces do
        case Rig::RateChange::late:
          // Success is reported at once although the clock still runs at the old rate: with a
          // delay of 500 ms, reads give the old rate until then. A second write before that time
          // replaces both the rate and the moment it takes effect.
          d.pendingRate = rate;
          d.pendingRateAt = now + Clock::fromMilliseconds(d.spec.rateChangeDelayMs);
          return kNoError;
        case Rig::RateChange::accept:
          // Only a real change touches the clock and is announced. Unlike the layout and the
          // stereo pair, the rate is not saved here.
          if (rate != d.clock->nominalRate()) {
            d.clock->setNominalRate(rate, now);
            changed.push_back({d.id, {kPropNominalSampleRate, kScopeGlobal, kElementMain}});
          }
          return kNoError;
      }
      return kNoError;
    }
    case kPropIOProcStreamUsage: {
      if (!isOutputScope(a.scope) && !isInputScope(a.scope)) return kUnknownPropertyError;
      if (size < StreamUsage::sizeFor(0)) return kBadPropertySizeError;
      IOProcID procID = 0;
      std::uint32_t numberStreams = 0;
      // The fields are copied out by offset because the record's length varies and the caller's
      // pointer need not be aligned for it.
      std::memcpy(&procID, static_cast<const std::byte*>(data) + offsetof(StreamUsage, ioProc), sizeof procID);
      std::memcpy(&numberStreams, static_cast<const std::byte*>(data) + offsetof(StreamUsage, numberStreams), 4);
      const auto it = std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& p) { return p->id == procID; });
      if (it == d.procs.end()) return kBadObjectError;
      auto& flags = isInputScope(a.scope) ? (*it)->inputOn : (*it)->outputOn;
      // The record must cover exactly the streams of this scope; a partial update is refused
      // before any flag changes.
      if (numberStreams != flags.size() || size < StreamUsage::sizeFor(flags.size())) return kBadPropertySizeError;
      const auto* on = reinterpret_cast<const std::byte*>(data) + offsetof(StreamUsage, streamIsOn);
      for (std::size_t i = 0; i < flags.size(); ++i) std::memcpy(&flags[i], on + 4 * i, 4);
      return kNoError;
    }
    default: {
      PropertyValue v;
      // A trial read picks the error: a property the device can answer, such as its UID, exists
      // but cannot be written, while one it does not know is reported as unknown.
      return readDevice(d, a, nullptr, v) == kUnknownPropertyError ? kUnknownPropertyError : kIllegalOperationError;
    }
  }
}

}  // namespace ambio::platform::hw
