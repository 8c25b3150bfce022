// The PipeWire backend's life: connecting, mirroring the registry and the default metadata,
// telling listeners what changed, and letting go (handing the default output back).
#include "platform/hardware/pipewire/PipeWireHardware.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <ctime>
#include <unistd.h>

#include "platform/dispatch/SerialQueue.h"
#include "platform/hardware/pipewire/PipeWireConnection.h"
#include "platform/hardware/pipewire/PipeWireHardwareObjects.h"
#include "platform/hardware/pipewire/PipeWireMetadata.h"
#include "platform/hardware/pipewire/PipeWireNodeWatch.h"
#include "platform/hardware/pipewire/PipeWireState.h"
#include "platform/hardware/pipewire/PipeWireTapStreams.h"
#include "platform/time/Clock.h"

namespace ambio::platform::hw::pipewire {

namespace {

std::int64_t monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

PropertyAddress global(std::uint32_t selector) { return {selector, kScopeGlobal, kElementMain}; }

std::vector<ObjectID> deviceIds(const GraphSnapshot& s) {
  std::vector<ObjectID> ids;
  for (const auto& d : s.devices) ids.push_back(d.id);
  return ids;
}

std::vector<std::pair<ObjectID, bool>> processStates(const GraphSnapshot& s) {
  std::vector<std::pair<ObjectID, bool>> out;
  for (const auto& p : s.processes) out.emplace_back(p.id, !p.playingTo.empty());
  return out;
}

}  // namespace

std::shared_ptr<PipeWireHardware> PipeWireHardware::connect() { return connect(Options{}); }

std::shared_ptr<PipeWireHardware> PipeWireHardware::connect(Options options) {
  std::shared_ptr<PipeWireHardware> hw(new PipeWireHardware(std::move(options)));
  if (!hw->start()) return nullptr;
  return hw;
}

PipeWireHardware::PipeWireHardware(Options options)
    : options_(std::move(options)),
      permissionQueue_(std::make_unique<platform::SerialQueue>("hw.pipewire.permissions")),
      table_(static_cast<std::int32_t>(::getpid())) {
  state_ = std::make_unique<PipeWireState>(options_.statePath.empty() ? PipeWireState::defaultPath()
                                                                      : options_.statePath);
  hostOffsetNs_ = platform::Clock::nowNs() - monotonicNs();
}

bool PipeWireHardware::start() {
  PipeWireConnection::Handlers handlers;
  handlers.global = [this](std::uint32_t id, const char* type, const spa_dict* props) { onGlobal(id, type, props); };
  handlers.globalRemoved = [this](std::uint32_t id) { onGlobalRemoved(id); };
  handlers.settled = [this] { refresh(); };
  handlers.coreInfo = [this](const spa_dict* props) { onCoreInfo(props); };
  handlers.disconnected = [this] { onDisconnected(); };
  conn_ = PipeWireConnection::create(std::move(handlers));
  if (!conn_) return false;
  metadata_ = std::make_unique<PipeWireMetadata>([this](const std::string& key) { onMetadataChanged(key); },
                                                 [this] { onMetadataReady(); });
  nodeWatch_ = std::make_unique<PipeWireNodeWatch>(
      [this](std::uint32_t node, std::uint32_t in, std::uint32_t out) {
        registry_.setPortCounts(node, in, out);
        refresh();
      },
      [this](std::uint32_t node) { onNodeResumed(node); });
  tapStreams_ = std::make_unique<PipeWireTapStreams>();
  if (!conn_->start()) return false;
  // Twice: the metadata bound in the first round reports its keys in the second.
  return conn_->sync() && conn_->sync();
}

PipeWireHardware::~PipeWireHardware() {
  if (conn_) {
    PipeWireConnection::Lock lock(*conn_);
    std::lock_guard guard(mutex_);
    for (auto& [id, d] : devices_) {
      for (auto& p : d->procs) p.started = false;
    }
    for (auto& [id, g] : aggregates_) g->procs.clear();
    updateNodesLocked();
    tapStreams_->restoreAll();
    for (auto& [id, t] : taps_) {
      if (auto* holder = t->holder()) holder->handBack(*metadata_);
      if (t->moved) t->moved->release(*metadata_);
    }
    for (auto& [pair, proxy] : ownLinks_) pw_proxy_destroy(proxy);
    ownLinks_.clear();
    for (auto& [id, d] : devices_) d->node.reset();
    taps_.clear();
    metadata_.reset();
    nodeWatch_.reset();
    tapStreams_.reset();
  }
  if (conn_ && conn_->connected()) conn_->sync(500);  // the hand-back reaches the server before we go
  conn_.reset();
  permissionQueue_.reset();
}

// ---- Registry events (loop thread, loop locked) ----

void PipeWireHardware::onGlobal(std::uint32_t id, const char* type, const spa_dict* props) {
  const auto kind = registry_.add(id, type, props);
  if (kind == PipeWireRegistry::Kind::other) return;
  if (kind == PipeWireRegistry::Kind::metadata) {
    const auto* g = registry_.find(id);
    if (metadata_ && g && g->prop(PW_KEY_METADATA_NAME) == "default") metadata_->bind(conn_->registry(), id);
  }
  if (kind == PipeWireRegistry::Kind::node && nodeWatch_) {
    // The device table asks for the port counts of the devices; the application links to them
    // and to its capture sinks, and makes those links again after a suspend.
    const auto* g = registry_.find(id);
    if (g && (isDeviceNode(*g) || isOwnCaptureSink(*g))) nodeWatch_->watch(conn_->registry(), id);
  }
}

void PipeWireHardware::onGlobalRemoved(std::uint32_t id) {
  const auto removed = registry_.remove(id);
  if (!removed) return;
  if (removed->kind == PipeWireRegistry::Kind::metadata && metadata_) metadata_->unbindIf(id);
  if (removed->kind == PipeWireRegistry::Kind::node && nodeWatch_) nodeWatch_->forget(id);
  if (removed->kind == PipeWireRegistry::Kind::node && tapStreams_) tapStreams_->forget(id);
}

void PipeWireHardware::onCoreInfo(const spa_dict* props) {
  if (!props) return;
  if (const char* r = spa_dict_lookup(props, "default.clock.rate"); r && std::atoi(r) > 0)
    rate_ = static_cast<std::uint32_t>(std::atoi(r));
  if (const char* q = spa_dict_lookup(props, "default.clock.quantum"); q && std::atoi(q) > 0)
    quantum_ = static_cast<std::uint32_t>(std::atoi(q));
}

// The server went away: whatever was made on its connection goes with it. The engine's
// procedures, taps and aggregate devices stay, as for a device that has gone, until it lets go of
// them; every device is reported gone, so whoever renders hears that it stopped.
void PipeWireHardware::onDisconnected() {
  Changes changes;
  {
    std::lock_guard guard(mutex_);
    std::vector<std::unique_ptr<PipeWireDuplexNode>> released;
    for (auto& [id, d] : devices_) {
      d->alive = false;
      if (!d->node) continue;
      d->node->setDeviceAlive(false);
      released.push_back(std::move(d->node));
    }
    if (!released.empty()) conn_->waitForDataThread();
    released.clear();
    for (auto& [pair, proxy] : ownLinks_) pw_proxy_destroy(proxy);
    ownLinks_.clear();
    wantedLinks_.clear();
    for (auto& [id, t] : taps_) {
      if (const auto* holder = t->holder()) handBackAfterRestart_ = holder->defaultToHandBack();
      t->sink.reset();
      t->retiring.reset();
      t->moved.reset();
      t->away.reset();
    }
    metadata_->forget();
    nodeWatch_->clear();
    tapStreams_->clear();
    registry_.clear();
    table_.newServer();
    refreshLocked(changes);
  }
  notify(changes);
}

// A node the application links to is up again after a suspend, which cleared the format of each
// of its ports: PipeWire 0.3.65 sets some of the links that stayed up again without buffers,
// after which they carry nothing (docs/pipewire.md). A device's links from the application go;
// the reconciler makes them anew once the server has removed them, and new links are set up
// from the start. A capture sink is made anew instead: the programs' links into it broke too,
// and links into it taken away by hand crashed the server.
void PipeWireHardware::onNodeResumed(std::uint32_t node) {
  std::lock_guard guard(mutex_);
  for (auto& [id, t] : taps_) {
    if (!t->sink || t->retiring || t->sink->nodeId() != node) continue;
    renewCaptureSinkLocked(*t);
    return;
  }
  auto onNode = [&](std::uint32_t port) {
    const auto* p = registry_.find(port);
    return p && p->idProp(PW_KEY_NODE_ID) == node;
  };
  for (auto it = ownLinks_.begin(); it != ownLinks_.end();) {
    if (!onNode(it->first.first) && !onNode(it->first.second)) {
      ++it;
      continue;
    }
    pw_proxy_destroy(it->second);
    it = ownLinks_.erase(it);
  }
}

// A new sink under a name of its own, which takes the default over (and the volume the desktop
// gave the old one) once the tap ports read it: the session manager then moves the programs that
// follow the default to it, already running with the interface. The old one goes (with every
// link out of it) once no program plays into it. The session manager moving programs off a sink
// that went away, or onto one not yet linked into the application, left them stalled now and
// then (PipeWire 0.3.65). Programs that played into the old one are moved once more, through a
// sink made with the new one (PipeWireMovedPrograms).
void PipeWireHardware::renewCaptureSinkLocked(Tap& t) {
  auto spec = t.sink->spec();
  spec.nodeName = std::string(kOwnNodePrefix) + "capture." + std::to_string(t.id) + "-" + std::to_string(++t.generation);
  auto fresh = std::make_unique<PipeWireCaptureSink>(conn_->core(), std::move(spec));
  if (!fresh->ok()) return;
  fresh->succeed(*t.sink);
  std::vector<std::uint32_t> playing;
  for (const auto* link : registry_.ofKind(PipeWireRegistry::Kind::link)) {
    const auto from = link->idProp(PW_KEY_LINK_OUTPUT_NODE);
    const auto* program = from ? registry_.find(*from) : nullptr;
    if (program && isProgramStream(*program) && link->idProp(PW_KEY_LINK_INPUT_NODE) == t.sink->nodeId() &&
        std::find(playing.begin(), playing.end(), *from) == playing.end())
      playing.push_back(*from);
  }
  if (!playing.empty()) {
    // Made now, so that the session manager has set it up by the time the programs go there.
    auto awaySpec = fresh->spec();
    awaySpec.nodeName += ".away";
    auto away = std::make_unique<PipeWireCaptureSink>(conn_->core(), std::move(awaySpec));
    if (away->ok()) {
      t.moved = std::make_unique<PipeWireMovedPrograms>(away->spec().nodeName, playing, std::chrono::steady_clock::now());
      t.away = std::move(away);
    }
  }
  t.retiring = std::move(t.sink);
  t.sink = std::move(fresh);
  t.tookOver = false;
}

// The programs a renewed sink moved, moved once more (PipeWireMovedPrograms says why): where each
// plays now, into the new sink, the away sink, elsewhere, or nowhere yet (also while still in
// the old sink or on its way between two).
void PipeWireHardware::moveProgramsOnceMoreLocked() {
  using Where = PipeWireMovedPrograms::Where;
  for (auto& [id, t] : taps_) {
    if (!t->moved) continue;
    const std::uint32_t fresh = t->sink ? t->sink->nodeId() : SPA_ID_INVALID;
    const std::uint32_t away = t->away ? t->away->nodeId() : SPA_ID_INVALID;
    const std::uint32_t old = t->retiring ? t->retiring->nodeId() : SPA_ID_INVALID;
    enum : std::uint8_t { intoFresh = 1, intoAway = 2, intoOld = 4, intoOther = 8 };
    std::map<std::uint32_t, std::uint8_t> into;
    for (const auto* node : registry_.ofKind(PipeWireRegistry::Kind::node))
      if (isProgramStream(*node)) into[node->id] = 0;
    for (const auto* link : registry_.ofKind(PipeWireRegistry::Kind::link)) {
      const auto found = into.find(link->idProp(PW_KEY_LINK_OUTPUT_NODE).value_or(SPA_ID_INVALID));
      if (found == into.end()) continue;
      const auto to = link->idProp(PW_KEY_LINK_INPUT_NODE).value_or(SPA_ID_INVALID);
      found->second |= to == fresh ? intoFresh : to == away ? intoAway : to == old ? intoOld : intoOther;
    }
    std::map<std::uint32_t, Where> where;
    for (const auto& [node, bits] : into)
      where[node] = bits == intoFresh  ? Where::intoNewSink
                    : bits == intoAway ? Where::intoAwaySink
                    : bits & intoOther ? Where::elsewhere
                                       : Where::unlinked;
    const auto now = std::chrono::steady_clock::now();
    if (const auto again = t->moved->step(where, *metadata_, now)) {
      conn_->settleIn(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*again - now).count()));
      continue;
    }
    t->moved.reset();
    t->away.reset();
  }
}

void PipeWireHardware::retireCaptureSinksLocked() {
  // Whether a program still plays into the node (the application only reads its monitor).
  auto playedInto = [&](std::uint32_t node) {
    const auto links = registry_.ofKind(PipeWireRegistry::Kind::link);
    return std::any_of(links.begin(), links.end(), [&](const auto* link) { return link->idProp(PW_KEY_LINK_INPUT_NODE) == node; });
  };
  for (auto& [id, t] : taps_) {
    if (!t->retiring || !t->sink) continue;
    const std::uint32_t node = t->sink->nodeId();
    const auto monitors = node == SPA_ID_INVALID ? std::vector<const PipeWireRegistry::Global*>{}
                                                 : registry_.ports(node, "out", true);
    const bool read = monitors.size() >= static_cast<std::size_t>(t->sink->spec().channels) &&
                      std::all_of(monitors.begin(), monitors.end(), [&](const auto* port) {
                        return std::any_of(wantedLinks_.begin(), wantedLinks_.end(), [&](const auto& pair) {
                          return pair.first == port->id && registry_.linked(pair.first, pair.second);
                        });
                      });
    if (!read) continue;
    if (!t->tookOver) {
      t->sink->takeOver(*t->retiring, *metadata_);
      t->tookOver = true;
    }
    // Programs follow the default to the new sink; those sent to the old one by name follow it
    // once it has gone.
    if (t->sink->holdsDefault() && playedInto(t->retiring->nodeId())) continue;
    if (t->moved) continue;
    t->formerNames.push_back(t->retiring->spec().nodeName);
    t->retiring.reset();
  }
}

// The configured default output changed. Written by someone else (the desktop's sound settings,
// pavucontrol, `pactl set-default-sink`), it is the user's choice: a capture sink holds the
// default only while it is the default, and one that lost it hands nothing back. The tapped
// interface itself chosen means the tap: its sink takes the default, to hand the interface back.
void PipeWireHardware::onMetadataChanged(const std::string& key) {
  if (key == kConfiguredSinkKey && !metadata_->writing(key)) {
    std::lock_guard guard(mutex_);
    const auto value = metadata_->value(key);
    for (auto& [id, t] : taps_) {
      for (auto* sink : t->sinks()) sink->defaultConfiguredElsewhere(value);
      const auto* d = snap_.device(t->device);
      if (t->sink && !t->holder() && value && d && nameInMetadataValue(*value) == d->sinkName) takeDefaultLocked(*t->sink);
    }
  }
  refresh();
}

void PipeWireHardware::onMetadataReady() {
  {
    std::lock_guard guard(mutex_);
    for (auto& [id, t] : taps_)
      if (t->sink && t->sink->waitsForDefault()) takeDefaultLocked(*t->sink);
  }
  refresh();
}

void PipeWireHardware::takeDefaultLocked(PipeWireCaptureSink& sink) {
  sink.takeDefault(*metadata_);
  if (sink.holdsDefault() && handBackAfterRestart_) {
    sink.setDefaultToHandBack(*handBackAfterRestart_);
    handBackAfterRestart_.reset();
  }
}

void PipeWireHardware::refresh() {
  Changes changes;
  {
    std::lock_guard guard(mutex_);
    refreshLocked(changes);
  }
  notify(changes);
}

void PipeWireHardware::refreshLocked(Changes& changes) {
  const ObjectID oldOut = reportedDefaultOutput(), oldIn = reportedDefaultInput();
  GraphSnapshot next = table_.build(registry_, metadata_ ? metadata_->values() : std::map<std::string, std::string>{});
  std::swap(snap_, next);  // `next` is the old one now
  if (deviceIds(snap_) != deviceIds(next)) changes.push_back({kSystemObject, global(kPropDevices)});
  if (reportedDefaultOutput() != oldOut) changes.push_back({kSystemObject, global(kPropDefaultOutputDevice)});
  if (reportedDefaultInput() != oldIn) changes.push_back({kSystemObject, global(kPropDefaultInputDevice)});
  if (processStates(snap_) != processStates(next)) changes.push_back({kSystemObject, global(kPropProcessObjectList)});
  for (const auto& old : next.devices) {
    const auto* now = snap_.device(old.id);
    if (!now) {
      changes.push_back({old.id, global(kPropDeviceIsAlive)});
      continue;
    }
    if (now->outputChannels != old.outputChannels)
      changes.push_back({old.id, {kPropStreamConfiguration, kScopeOutput, kElementMain}});
    if (now->inputChannels != old.inputChannels)
      changes.push_back({old.id, {kPropStreamConfiguration, kScopeInput, kElementMain}});
  }
  // A device that has gone stops calling its procedures at once.
  for (auto& [id, d] : devices_) {
    if (!d->alive || snap_.device(id)) continue;
    d->alive = false;
    if (d->node) d->node->setDeviceAlive(false);
  }
  reconcileLinksLocked();
  moveProgramsOnceMoreLocked();
  retireCaptureSinksLocked();
  followTapStreamsLocked();
}

// While the application has a capture sink, every program's audio output stream is followed
// from the moment it appears (PipeWireTapStreams says why).
void PipeWireHardware::followTapStreamsLocked() {
  if (!tapStreams_ || !conn_ || !conn_->connected()) return;
  bool sinkThere = false, holdsDefault = false;
  for (const auto& [id, t] : taps_) {
    if (!t->sink) continue;
    sinkThere = true;
    holdsDefault = holdsDefault || t->holder();
  }
  std::map<std::uint32_t, tapstreams::Route> routes;
  if (sinkThere) {
    for (const auto* node : registry_.ofKind(PipeWireRegistry::Kind::node))
      if (isProgramStream(*node)) routes[node->id] = tapstreams::Route::unlinked;
    for (const auto* link : registry_.ofKind(PipeWireRegistry::Kind::link)) {
      const auto route = routes.find(link->idProp(PW_KEY_LINK_OUTPUT_NODE).value_or(0));
      if (route == routes.end() || route->second == tapstreams::Route::intoTap) continue;
      const auto* to = registry_.find(link->idProp(PW_KEY_LINK_INPUT_NODE).value_or(0));
      route->second = to && isOwnCaptureSink(*to) ? tapstreams::Route::intoTap : tapstreams::Route::elsewhere;
    }
  }
  std::map<std::uint32_t, bool> streams;
  for (const auto& [id, route] : routes) streams[id] = tapstreams::upmixOff(route, holdsDefault);
  tapStreams_->follow(conn_->registry(), streams);
}

// ---- Listeners ----

Status PipeWireHardware::addPropertyListener(ObjectID object, const PropertyAddress& address, QObject* context,
                                             ListenerHandler handler, ListenerToken* outToken) {
  {
    std::lock_guard guard(mutex_);
    if (object != kSystemObject && !snap_.device(object) && !aggregates_.count(object) && !taps_.count(object) &&
        !snap_.process(object) && !devices_.count(object))
      return kBadObjectError;
  }
  return listeners_.listen(object, address, context, std::move(handler), outToken);
}

Status PipeWireHardware::removePropertyListener(ListenerToken token) {
  return listeners_.unlisten(token);
}

void PipeWireHardware::notify(const Changes& changes) { listeners_.post(changes); }

// ---- Permissions ----

void PipeWireHardware::requestMicAccess(std::function<void(bool granted)> done) {
  // A native PipeWire session lets every client record: nothing to ask.
  if (done) permissionQueue_->async([done = std::move(done)] { done(true); });
}

// ---- For tests ----

ObjectID PipeWireHardware::deviceID(const std::string& uid) const {
  std::lock_guard guard(mutex_);
  const auto* d = snap_.deviceByUID(uid);
  return d ? d->id : kUnknownObject;
}

std::uint64_t PipeWireHardware::cyclesRun(ObjectID device) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(device);
  return it != devices_.end() && it->second->node ? it->second->node->cycles() : 0;
}

std::int64_t PipeWireHardware::lastCycleNs(ObjectID device) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(device);
  return it != devices_.end() && it->second->node ? it->second->node->lastCycleNs() : 0;
}

PipeWireDuplexNode::Counters PipeWireHardware::nodeCounters(ObjectID device) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(device);
  return it != devices_.end() && it->second->node ? it->second->node->counters() : PipeWireDuplexNode::Counters{};
}

std::string PipeWireHardware::captureSinkName() const {
  std::lock_guard guard(mutex_);
  return taps_.empty() || !taps_.rbegin()->second->sink ? std::string() : taps_.rbegin()->second->sink->spec().nodeName;
}

bool PipeWireHardware::sync() { return conn_ && conn_->sync(); }

PipeWireConnection::Scheduling PipeWireHardware::dataThreadScheduling() {
  return conn_ ? conn_->dataThreadScheduling() : PipeWireConnection::Scheduling{};
}

bool PipeWireHardware::waitForLinks(int timeoutMs) {
  PipeWireConnection::Lock lock(*conn_);
  return conn_->waitLocked(
      [this] {
        if (linksIncomplete_) return false;
        for (const auto& [out, in] : wantedLinks_)
          if (!registry_.linked(out, in)) return false;
        return true;
      },
      timeoutMs);
}

StringRef PipeWireHardware::intern(const std::string& text) const { return &*strings_.insert(text).first; }

}  // namespace ambio::platform::hw::pipewire
