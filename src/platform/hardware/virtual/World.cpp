/*
 * Builds a table of simulated audio devices, streams, processes and programme sources from a rig
 * description, then lets time, tests and saved state change it. The constructor fills the table,
 * lays the saved state over it and only then starts the device threads. Most public methods take
 * `mutex_` and hand over to helpers that expect it to be held already. Changes that listeners must
 * hear of are gathered under that lock and posted after it is released. Vanished devices are
 * marked dead but stay in the table, because threads may still point to them.
 */
#include "platform/hardware/virtual/World.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <cstring>
#include <unistd.h>

#include "platform/hardware/virtual/OutputHistory.h"
#include "platform/hardware/virtual/ProgrammeSource.h"
#include "platform/hardware/virtual/RoomSimulation.h"
#include "platform/hardware/virtual/WorldObjects.h"

namespace ambio::platform::hw {

// Takes the code's bytes from the most significant down, with shifts of 24, 16, 8 and 0, so
// 0x64657623 reads "dev#".
std::string fourCCText(std::uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
  return text;
}

namespace {

// The length is counted in frames, so it covers less time at higher rates: 524288 frames are about
// 5.5 s at 96 kHz.
constexpr std::int64_t kHistoryFrames = 1 << 19;  // about 10.9 s at 48 kHz

// Being local statics, the mutex and the pointer below are built on first use, so it does not
// matter in which order other translation units initialise.
std::mutex& currentMutex() {
  static std::mutex m;
  return m;
}
// Read and replaced only with currentMutex() held.
std::shared_ptr<World>& currentWorld() {
  static std::shared_ptr<World> w;
  return w;
}

// A rig file that cannot be read must not take the application down: say why on the console
// and run the built-in studio instead.
Rig rigFromEnvironmentOrDefault() {
  // The handler catches what derives from std::exception; whatever rig comes back, the caller
  // always has one to build a World from.
  try {
    return Rig::fromEnvironment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "AMBIO_RIG: %s; using the built-in rig\n", e.what());
    return Rig::defaultRig();
  }
}

}  // namespace

// ---- Construction ----

World::World(Rig rig) : World(std::move(rig), Options{}) {}

// The permissions are copied from `rig_`, which works because `rig_` is declared before them and
// so initialised first. Both buildFromRig() and loadState() lock `mutex_` themselves, so it must
// be free here. The pacers start last, so no cycle can see a half-built table or a layout that the
// saved state is about to replace.
World::World(Rig rig, Options options)
    : rig_(std::move(rig)),
      options_(std::move(options)),
      capturePermission_(rig_.capturePermission),
      micAuthorization_(rig_.micAuthorization),
      permissionQueue_(std::make_unique<SerialQueue>("hw.permissions")) {
  buildFromRig();
  loadState();
  if (!options_.manual) {
    std::lock_guard guard(mutex_);
    for (auto& [id, d] : devices_) startPacer(*d);
  }
}

// The histories are closed before any pacer is stopped, since a microphone's cycle waiting on an
// output that has already stopped would hold up its own stopping. The pointers collected here stay
// valid after the lock is released because entries are not taken out of `devices_`.
World::~World() {
  shuttingDown_ = true;
  std::vector<Device*> all;
  {
    std::lock_guard guard(mutex_);
    for (auto& [id, d] : devices_) {
      all.push_back(d.get());
      if (d->played) d->played->close();  // a microphone waiting for it stops waiting
    }
  }
  // Done without `mutex_`: a pacer may need that lock to finish its cycle, and waiting for it
  // while holding the lock would deadlock.
  for (auto* d : all) stopPacer(*d);
  permissionQueue_.reset();
}

// The order matters: default devices, the room and the faults are looked up among devices that
// must already exist. IDs run upwards from 32, so the own process gets 32 and a first device with
// one output and one input stream gets 33, its streams 34 and 35, and the next device 36.
void World::buildFromRig() {
  std::lock_guard guard(mutex_);
  // One reading serves every device clock, so that they share a single origin and differ only by
  // their rig's rate, drift and offset.
  const Clock::HostNs now = Clock::nowNs();
  startHost_ = now;
  auto own = std::make_unique<Process>();
  own->id = nextID();
  own->pid = static_cast<std::int32_t>(::getpid());
  own->name = "Tessaro Ambio";
  own->bundleID = "ambio";
  ownProcess_ = own->id;
  processes_[own->id] = std::move(own);

  for (const auto& spec : rig_.devices) {
    auto d = std::make_unique<Device>();
    d->id = nextID();
    d->spec = spec;
    // A device described without its rate list (a rig built in code) offers the usual ones.
    if (d->spec.availableRates.empty()) d->spec.availableRates = {44100, 48000, 88200, 96000};
    // The device's own rate must be among those it offers; a rig built in code at 192000 without a
    // list ends up with the four usual rates followed by 192000.
    if (std::find(d->spec.availableRates.begin(), d->spec.availableRates.end(), spec.sampleRate) ==
        d->spec.availableRates.end())
      d->spec.availableRates.push_back(spec.sampleRate);
    d->clock = std::make_shared<ClockDomain>(spec.sampleRate, spec.ppm, spec.offsetFrames, now);
    d->layout = spec.layout;
    d->layoutTag = spec.layout.empty() ? kLayoutTagStereo : kLayoutTagUseChannelDescriptions;
    d->stereoPair = spec.stereoPair;
    addStreams(*d, spec.output, false);
    addStreams(*d, spec.input, true);
    // The position starts one buffer past what the clock reads now: with an offset of 1000.5
    // frames and a buffer of 512 it is 1000 + 512 = 1512. Rounding down keeps it a whole sample
    // time, for negative offsets too.
    d->position = static_cast<std::int64_t>(std::floor(d->clock->sampleAt(now))) + spec.bufferFrames;
    // A direction without channels gets no history, so `played` and `recorded` can be null and
    // must be tested before use.
    if (d->outputChannels() > 0) d->played = std::make_unique<OutputHistory>(d->outputChannels(), kHistoryFrames);
    if (d->inputChannels() > 0) d->recorded = std::make_unique<OutputHistory>(d->inputChannels(), kHistoryFrames);
    deviceOrder_.push_back(d->id);
    devices_[d->id] = std::move(d);
  }
  // A name that matches no device leaves the default at 0, the unknown object.
  if (auto* d = deviceByUID(rig_.defaultOutput)) defaultOutput_ = d->id;
  if (auto* d = deviceByUID(rig_.defaultInput)) defaultInput_ = d->id;

  sources_ = rig_.sources;
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    auto p = std::make_unique<Process>();
    p->id = nextID();
    p->pid = sources_[i].pid;
    p->name = sources_[i].name;
    p->bundleID = "com.example." + std::to_string(sources_[i].pid);
    p->source = static_cast<int>(i);
    programmes_.push_back(std::make_unique<ProgrammeSource>(sources_[i], static_cast<std::uint32_t>(i + 1)));
    processes_[p->id] = std::move(p);
  }

  // The room needs both ends; if either device is absent, `room_` stays null and later volume
  // changes do nothing.
  if (rig_.room) {
    auto* out = deviceByUID(rig_.room->output);
    auto* mic = deviceByUID(rig_.room->microphone);
    if (out && mic) room_ = std::make_unique<RoomSimulation>(*rig_.room, out->spec.sampleRate, out->outputChannels(),
                                               static_cast<int>(out->spec.bufferFrames));
  }
  // Faults come last because they look up devices and the room. The locked variant is needed,
  // since `mutex_` is already held and is not recursive.
  for (const auto& f : rig_.faults) addFaultLocked(f, now);

}

// Channels are numbered from 1 across the streams of one direction: streams of 2 and 6 channels
// start at 1 and 3. Outputs and inputs are added by separate calls, so each direction counts from
// 1 again. The order of the calls also fixes the order of the IDs.
void World::addStreams(Device& d, const Rig::Direction& direction, bool input) {
  std::uint32_t first = 1;
  for (int channels : direction.streams) {
    auto s = std::make_unique<Stream>();
    s->id = nextID();
    s->device = d.id;
    s->input = input;
    s->channels = channels;
    s->startingChannel = first;
    s->latencyFrames = direction.streamLatencyFrames;
    first += static_cast<std::uint32_t>(channels);
    (input ? d.inputStreams : d.outputStreams).push_back(s->id);
    streams_[s->id] = std::move(s);
  }
}

// ---- The current World ----

std::shared_ptr<World> World::current() {
  // The lock is kept while the World is built, so two threads asking first at the same time get
  // the same one. Nothing in that construction may call current() or setCurrent(), which would
  // wait for this same mutex.
  std::lock_guard guard(currentMutex());
  auto& w = currentWorld();
  if (!w) {
    Options options;
    options.statePath = defaultStatePath();
    w = std::make_shared<World>(rigFromEnvironmentOrDefault(), options);
  }
  return w;
}

void World::setCurrent(std::shared_ptr<World> world) {
  std::shared_ptr<World> previous;
  {
    std::lock_guard guard(currentMutex());
    previous = std::exchange(currentWorld(), std::move(world));
  }
  previous.reset();  // outside the lock: destroying joins the pacers
}

// The file is read before the other overload drops the current World, so an exception while
// reading leaves the current one installed.
std::shared_ptr<World> World::install(const std::string& rigPath, Options options) {
  return install(Rig::fromFile(rigPath), std::move(options));
}

// The old World is let go before the new one is built, so their threads do not overlap unless a
// caller still holds a reference to the old one.
std::shared_ptr<World> World::install(Rig rig, Options options) {
  setCurrent(nullptr);
  auto w = std::make_shared<World>(std::move(rig), std::move(options));
  setCurrent(w);
  return w;
}

std::string World::defaultStatePath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(base).filePath("tessaro-ambio/virtual-hardware.json").toStdString();
}

// ---- Lookups ----

World::Device* World::device(ObjectID id) const {
  // A vanished device is still found in the map but comes back as null, the same as an ID that
  // never existed.
  const auto it = devices_.find(id);
  return it != devices_.end() && it->second->alive ? it->second.get() : nullptr;
}

// Vanished devices are passed over; should two live devices share a uid, the one with the lowest
// ID is returned.
World::Device* World::deviceByUID(const std::string& uid) const {
  for (const auto& [id, d] : devices_)
    if (d->alive && d->spec.uid == uid) return d.get();
  return nullptr;
}

// A source without a device of its own follows the default output as it is at the time of the
// call, so changing the default moves the source. The result is null when there is no such live
// device.
World::Device* World::sourceDevice(std::size_t source) const {
  const auto& uid = sources_[source].device;
  return uid.empty() ? device(defaultOutput_) : deviceByUID(uid);
}

ObjectID World::deviceID(const std::string& uid) const {
  std::lock_guard guard(mutex_);
  const auto* d = deviceByUID(uid);
  return d ? d->id : kUnknownObject;
}

ObjectID World::processID(std::int32_t pid) const {
  std::lock_guard guard(mutex_);
  return processIDLocked(pid);
}

// For callers that already hold `mutex_`; processID() is the same search with the lock taken.
ObjectID World::processIDLocked(std::int32_t pid) const {
  for (const auto& [id, p] : processes_)
    if (p->pid == pid) return id;
  return kUnknownObject;
}

// Elements of a std::set stay where they are when others are inserted, so the pointer holds as
// long as the World does, and equal texts give the same pointer.
StringRef World::intern(const std::string& text) const { return &*strings_.insert(text).first; }

// ---- Faults ----

void World::addFault(const Rig::Fault& fault) {
  std::lock_guard guard(mutex_);
  addFaultLocked(fault, Clock::nowNs());
}

void World::setSpeakerVolume(int channel, double volumeDb) {
  std::lock_guard guard(mutex_);
  if (room_) room_->setVolume(channel, volumeDb);
}

// A negative time means at once; otherwise the seconds are converted as they stand and not added
// to `now`. Only vanishing and stopping use the time: they are noted on the device and carried out
// by applyDueEvents(). Without a matching device those two kinds are dropped.
void World::addFaultLocked(const Rig::Fault& f, Clock::HostNs now) {
  auto* d = deviceByUID(f.device);
  const Clock::HostNs at = f.atSeconds < 0 ? now : Clock::fromSeconds(f.atSeconds);
  switch (f.kind) {
    case Rig::FaultKind::status: statusFaults_.push_back(f); break;
    case Rig::FaultKind::vanish:
      if (d) d->vanishAt = at;
      break;
    case Rig::FaultKind::microphoneStops:
      if (d) d->inputStopsAt = at;
      break;
    case Rig::FaultKind::deadChannel:
    case Rig::FaultKind::swapChannels:
      if (room_) room_->addWiringFault(f);
      else pendingWiring_.push_back(f);
      break;
  }
}

// The first fault in the list that fits decides. An empty call, an empty device or a selector of 0
// fits anything. An object that is not a device has an empty uid here, so only faults naming no
// device can fit it. The caller holds `mutex_`, as the list is changed here.
std::optional<Status> World::injectedFailure(const std::string& call, ObjectID object, std::uint32_t selector) {
  std::string uid;
  if (const auto it = devices_.find(object); it != devices_.end()) uid = it->second->spec.uid;
  for (auto it = statusFaults_.begin(); it != statusFaults_.end(); ++it) {
    if (it->call != call && !it->call.empty()) continue;
    if (!it->device.empty() && it->device != uid) continue;
    if (it->selector != 0 && it->selector != selector) continue;
    // The status is copied first because the erase below invalidates the iterator. A count of 2
    // fails two calls and is then removed; a count of 0 is never counted down and goes on failing
    // calls.
    const Status s = it->status;
    if (it->count > 0 && --it->count == 0) statusFaults_.erase(it);
    return s;
  }
  return std::nullopt;
}

// The device is marked dead under the lock, then a cycle still running is waited for without it,
// and only then are listeners told. `gone` outlives the lock because the entry stays in
// `devices_`.
void World::vanishDevice(const std::string& uid) {
  std::vector<std::pair<ObjectID, PropertyAddress>> changed;
  Device* gone = nullptr;
  {
    std::lock_guard guard(mutex_);
    gone = deviceByUID(uid);
    if (gone) removeDeviceLocked(*gone, changed);
  }
  if (gone) waitForCycle(*gone);
  notify(changed);
}

void World::stopMicrophone(const std::string& uid) {
  std::lock_guard guard(mutex_);
  if (auto* d = deviceByUID(uid)) stopDeliveringLocked(*d);
}

// Only the flag changes; unlike stopping or vanishing, the played history stays open, so a
// microphone goes on waiting for this device.
void World::stallDevice(const std::string& uid, bool stalled) {
  std::lock_guard guard(mutex_);
  if (auto* d = deviceByUID(uid)) d->stalled = stalled;
}

// A device that delivers no more cycles plays no more either: a microphone waiting for what it
// would have played hears silence from here on rather than wait for ever.
void World::stopDeliveringLocked(Device& d) {
  d.inputStopped = true;
  if (d.played) d.played->close();
}

// Gathers the notices in `changed` instead of posting them, so the caller can post once `mutex_`
// is free. The device is marked dead and taken out of the order first, which keeps it from being
// chosen as its own successor below.
void World::removeDeviceLocked(Device& d, std::vector<std::pair<ObjectID, PropertyAddress>>& changed) {
  d.alive = false;
  if (d.played) d.played->close();  // it plays no more: the room hears silence from here on
  deviceOrder_.erase(std::remove(deviceOrder_.begin(), deviceOrder_.end(), d.id), deviceOrder_.end());
  changed.push_back({kSystemObject, {kPropDevices, kScopeGlobal, kElementMain}});
  if (defaultOutput_ == d.id) {
    defaultOutput_ = kUnknownObject;
    // The first remaining device in list order that is no aggregate and has outputs takes over. If
    // there is none, the default stays unknown. The default input gets no such successor.
    for (ObjectID id : deviceOrder_)
      if (auto* other = device(id); other && !other->aggregate && other->outputChannels() > 0) {
        defaultOutput_ = id;
        break;
      }
    changed.push_back({kSystemObject, {kPropDefaultOutputDevice, kScopeGlobal, kElementMain}});
  }
  if (defaultInput_ == d.id) {
    defaultInput_ = kUnknownObject;
    changed.push_back({kSystemObject, {kPropDefaultInputDevice, kScopeGlobal, kElementMain}});
  }
  changed.push_back({d.id, {kPropDeviceIsAlive, kScopeGlobal, kElementMain}});
}

// A time of -1 means nothing is planned, and each plan is cleared as it is carried out so that it
// happens once. Removing a device does not erase it from `devices_`, so the loop's iterator stays
// valid.
void World::applyDueEvents(Clock::HostNs now) {
  std::vector<std::pair<ObjectID, PropertyAddress>> changed;
  {
    std::lock_guard guard(mutex_);
    for (auto& [id, d] : devices_) {
      if (!d->alive) continue;
      if (d->vanishAt >= 0 && now >= d->vanishAt) {
        d->vanishAt = -1;
        removeDeviceLocked(*d, changed);
        continue;
      }
      if (d->inputStopsAt >= 0 && now >= d->inputStopsAt) {
        d->inputStopsAt = -1;
        stopDeliveringLocked(*d);
      }
      if (d->pendingRate > 0 && now >= d->pendingRateAt) {
        // The clock changes at the planned time, not at `now`, so the moment this method happens
        // to be called does not shift the sample times.
        d->clock->setNominalRate(d->pendingRate, d->pendingRateAt);
        d->pendingRate = 0;
        changed.push_back({d->id, {kPropNominalSampleRate, kScopeGlobal, kElementMain}});
      }
    }
  }
  notify(changed);
}

// ---- Listeners ----

Status World::addPropertyListener(ObjectID object, const PropertyAddress& address, QObject* context,
                                  ListenerHandler handler, ListenerToken* outToken) {
  {
    std::lock_guard guard(mutex_);
    // Vanished devices are still accepted, because the lookup is in the table itself and not
    // through device().
    if (object != kSystemObject && !devices_.count(object) && !streams_.count(object) && !processes_.count(object) &&
        !taps_.count(object))
      return kBadObjectError;
  }
  return listeners_.listen(object, address, context, std::move(handler), outToken);
}

Status World::removePropertyListener(ListenerToken token) {
  return listeners_.unlisten(token);
}

void World::notify(const std::vector<std::pair<ObjectID, PropertyAddress>>& changed) { listeners_.post(changed); }

// ---- Permissions and spatial audio ----

CapturePermission World::capturePermission() const {
  std::lock_guard guard(mutex_);
  return capturePermission_;
}

void World::setCapturePermission(CapturePermission permission) {
  std::lock_guard guard(mutex_);
  capturePermission_ = permission;
}

MicAuthorization World::micAuthorizationStatus() const {
  std::lock_guard guard(mutex_);
  return micAuthorization_;
}

void World::setMicAuthorization(MicAuthorization status) {
  std::lock_guard guard(mutex_);
  micAuthorization_ = status;
}

// Only an undetermined status is settled by the rig's answer, so later requests repeat the first
// result. The status is already updated when `done` runs, and `done` is queued without `mutex_`
// held, so it may call back into the World.
void World::requestMicAccess(std::function<void(bool granted)> done) {
  bool granted = false;
  {
    std::lock_guard guard(mutex_);
    if (micAuthorization_ == MicAuthorization::notDetermined)
      micAuthorization_ = rig_.micRequestAnswer ? MicAuthorization::authorized : MicAuthorization::denied;
    granted = micAuthorization_ == MicAuthorization::authorized;
  }
  if (done) permissionQueue_->async([done = std::move(done), granted] { done(granted); });
}

Status World::spatialPreferences(const char* uid, std::uint32_t contentType, void* record28) {
  std::lock_guard guard(mutex_);
  // An injected fault comes before the argument checks, so it shows even for a null uid. The
  // content type stands in for the selector, and with no object given only faults naming no device
  // fit.
  if (auto s = injectedFailure("spatialPreferences", kUnknownObject, contentType)) return *s;
  if (!uid || !record28) return kParamError;
  const auto* d = deviceByUID(uid);
  if (!d) return kBadDeviceError;
  if (!d->spec.spatial) return kUnsupportedOperationError;
  auto* bytes = static_cast<std::byte*>(record28);
  const std::uint32_t maxChannels = d->spec.spatial->maxChannels;
  const auto count = static_cast<std::uint32_t>(d->spec.spatial->sources.size());
  // memcpy is used because the caller's record need not be aligned. The first 8 bytes are left as
  // they were.
  std::memcpy(bytes + 8, &maxChannels, 4);
  std::memcpy(bytes + 12, &count, 4);
  // At most three sources are written, at bytes 16, 20 and 24, so the last one ends exactly at
  // byte 28.
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 3); ++i)
    std::memcpy(bytes + 16 + 4 * i, &d->spec.spatial->sources[i], 4);
  return kNoError;
}

void World::setSourcePlaying(const std::string& name, bool playing) {
  std::lock_guard guard(mutex_);
  for (std::size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].name == name) sources_[i].playing = playing;
}

// ---- Persisted state ----

namespace {

// A channel label or number as the state file stores it: a whole number that fits 32 bits.
std::optional<std::uint32_t> storedWord(const QJsonValue& value) {
  // The default of -1 and the type check both turn away text, missing values and null. So -1, 3.5
  // and 4294967296 give nothing, while 4294967295 is the largest value taken.
  const double number = value.toDouble(-1);
  if (!value.isDouble() || !(number >= 0 && number <= 4294967295.0) || number != std::floor(number)) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

}  // namespace

// What the file holds is taken only as far as the devices' own property writes could have
// made it (a layout no longer than the outputs, a stereo pair of two outputs, default devices
// that play or record): the file is outside data, and the rig may have changed since.
void World::loadState() {
  if (options_.statePath.empty()) return;
  QFile file(QString::fromStdString(options_.statePath));
  if (!file.open(QIODevice::ReadOnly)) return;
  const auto doc = QJsonDocument::fromJson(file.readAll());
  if (!doc.isObject()) return;
  const auto o = doc.object();
  std::lock_guard guard(mutex_);
  // A uid that is missing, unknown or without outputs leaves the default chosen from the rig.
  if (auto* d = deviceByUID(o.value("defaultOutput").toString().toStdString()); d && d->outputChannels() > 0)
    defaultOutput_ = d->id;
  if (auto* d = deviceByUID(o.value("defaultInput").toString().toStdString()); d && d->inputChannels() > 0)
    defaultInput_ = d->id;
  const auto devs = o.value("devices").toObject();
  for (auto it = devs.begin(); it != devs.end(); ++it) {
    auto* d = deviceByUID(it.key().toStdString());
    if (!d || d->outputChannels() == 0) continue;
    const auto outputs = static_cast<std::uint32_t>(d->outputChannels());
    const auto entry = it.value().toObject();
    // An entry without a tag is read as a list of channel labels; a tag that is present but
    // malformed makes the whole layout unreadable.
    const auto tag = entry.contains("layoutTag") ? storedWord(entry.value("layoutTag"))
                                                 : std::optional(kLayoutTagUseChannelDescriptions);
    bool readable = entry.value("layout").isArray() && tag;
    std::vector<std::uint32_t> layout;
    // With any other tag the stored labels are not read, and the device's layout becomes empty.
    if (readable && *tag == kLayoutTagUseChannelDescriptions) {
      for (const auto& l : entry.value("layout").toArray()) {
        const auto label = storedWord(l);
        // One bad label rejects the whole layout and its tag, keeping the rig's, whereas surplus
        // labels are merely cut: four good labels on two outputs keep the first two.
        if (!label) {
          readable = false;
          break;
        }
        if (layout.size() < outputs) layout.push_back(*label);  // a write keeps no more than that
      }
    }
    if (readable) {
      d->layout = std::move(layout);
      d->layoutTag = *tag;
      // Marks the layout as one to save. The file is rewritten whole, so without this the next
      // save would lose it.
      d->layoutWritten = true;
    }
    // A missing pair becomes an empty array, whose elements read as undefined and so fail
    // storedWord().
    const auto pair = entry.value("stereoPair").toArray();
    const auto left = storedWord(pair.at(0)), right = storedWord(pair.at(1));
    const auto isOutput = [outputs](std::optional<std::uint32_t> channel) {
      return channel && *channel >= 1 && *channel <= outputs;
    };
    if (pair.size() == 2 && isOutput(left) && isOutput(right)) {
      d->stereoPair = std::array<std::uint32_t, 2>{*left, *right};
      d->stereoPairWritten = true;
    }
  }
}

// Takes no lock, though it walks the device table, so the caller must hold `mutex_`. Aggregates
// and devices whose properties were never written are left out, so the rig's own values go on
// applying to them. Vanished devices keep their entries, but cannot be saved as defaults because
// device() returns null for them.
void World::saveState() const {
  if (options_.statePath.empty()) return;
  QJsonObject o;
  QJsonObject devs;
  for (const auto& [id, d] : devices_) {
    if (d->aggregate || !(d->layoutWritten || d->stereoPairWritten)) continue;
    QJsonObject entry;
    if (d->layoutWritten) {
      QJsonArray layout;
      // A double holds each 32-bit whole number exactly, so labels and tags come back unchanged
      // through storedWord().
      for (auto l : d->layout) layout.append(static_cast<double>(l));
      entry["layout"] = layout;
      entry["layoutTag"] = static_cast<double>(d->layoutTag);
    }
    if (d->stereoPairWritten && d->stereoPair) entry["stereoPair"] = QJsonArray{static_cast<double>((*d->stereoPair)[0]), static_cast<double>((*d->stereoPair)[1])};
    devs[QString::fromStdString(d->spec.uid)] = entry;
  }
  o["devices"] = devs;
  if (const auto* d = device(defaultOutput_)) o["defaultOutput"] = QString::fromStdString(d->spec.uid);
  if (const auto* d = device(defaultInput_)) o["defaultInput"] = QString::fromStdString(d->spec.uid);
  const QString path = QString::fromStdString(options_.statePath);
  // Opening a file for writing does not create its directories, so they are made first.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QJsonDocument(o).toJson());
}

}  // namespace ambio::platform::hw
