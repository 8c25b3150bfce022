/*
 * Carries slots from the configuration to running instances: syncPlugins() drops what no slot
 * wants and calls load(), whose background job ends in finishLoad() and installLoad(), which
 * rebuilds the chain. Edits change a copy of the configuration and write it back; instances follow
 * at a later syncPlugins(). Hang events are posted to the main thread and can arrive while a load
 * is under way, so stuckCalls_, loadJobs_ and endedWhileStuck_ together decide what is due when a
 * plug-in returns. saveStates() brings live state back into the slots.
 */
#include "audio/plugins/PluginRack.h"

#include <QPointer>
#include <algorithm>

#include "platform/async/Background.h"
#include "platform/async/Job.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/plugins/PluginCallLine.h"
#include "platform/plugins/PluginHangWatch.h"
#include "platform/time/ClockTimer.h"

namespace ambio {

namespace {

constexpr double kSampleRate = 48000;
// openWhenLoaded() waits this long before each check: tries 0 to 20 make at most 21 checks, the
// last about 8.4 s after the first call.
constexpr platform::Clock::HostNs kOpenCheckDelay = platform::Clock::fromMilliseconds(400);

// The first slot with this identifier in the layout's speakers, in layout order.
template <typename Fn>
bool forFirstSlot(SpeakerConfig& config, const QUuid& id, Fn&& fn) {
  for (Speaker speaker : config.layout.speakers()) {
    auto setting = config.settings.find(speaker);
    if (setting == config.settings.end()) continue;
    for (PluginSlot& slot : setting->second.plugins) {
      if (slot.id == id) {
        fn(slot);
        return true;
      }
    }
  }
  return false;
}

// A new identifier makes each use of a catalog item a slot of its own: the same plug-in added
// twice gives two instances, and a replaced slot's error or kept-out entry does not reach its
// successor.
PluginSlot freshSlot(const PluginCatalog::Item& item) {
  PluginSlot slot = item.slot;
  slot.id = QUuid::createUuid();
  return slot;
}

// Never destroyed: a thread stuck in a plug-in's state may outlive every rack.
platform::PluginCallLine& stateLine() {
  static auto* line = new platform::PluginCallLine("plugin-state", PluginRack::kStatePatience);
  return *line;
}

// Instances a thread is stuck in, kept until the process ends: freeing one would free what
// that thread runs in, or wait for it forever (a stuck worker is joined at release).
std::vector<std::shared_ptr<PluginInstance>>& neverFreed() {
  static auto* kept = new std::vector<std::shared_ptr<PluginInstance>>;
  return *kept;
}

}  // namespace

PluginRack::PluginRack(Roads roads, QObject* parent) : QObject(parent), roads_(std::move(roads)) {
  if (!roads_.loadInstance)
    roads_.loadInstance = [](const PluginSlot& slot, std::uint32_t cycleFrames) {
      return PluginInstance::load(slot, kSampleRate, cycleFrames);
    };
  if (!roads_.recordFolder.isEmpty()) record_ = std::make_unique<PluginRunRecord>(roads_.recordFolder);
  // Called on the watch's thread; the slot is dealt with here, on the main thread, in order.
  hangListener_ = platform::PluginHangWatch::listen([this](const platform::PluginHangWatch::Event& event) {
    const QUuid id = QUuid::fromString(QLatin1StringView(event.label.c_str()));
    if (id.isNull()) return;
    if (event.what == platform::PluginHangWatch::Event::What::stuck)
      platform::postToMain(this, [this, id] { pluginStuck(id); });
    else
      platform::postToMain(this, [this, id] { pluginCameBack(id); });
  });
}

// The listener captured this, so it is taken off before the members it uses are destroyed.
PluginRack::~PluginRack() { platform::PluginHangWatch::unlisten(hangListener_); }

bool PluginRack::keptOut(const QUuid& id) const {
  return stuckCalls_.count(id) || (record_ && record_->keptOut(id));
}

// Works on a copy and publishes it only when the set really changed.
void PluginRack::setLoading(const QUuid& id, bool loading) {
  auto ids = loadingPlugins_.value();
  if (loading ? ids.insert(id).second : ids.erase(id) > 0) loadingPlugins_.set(std::move(ids));
}

// A slot whose load failed has neither an instance nor a loading entry, so every sync tries it
// again; for a kept-out slot, load() only renews the error.
void PluginRack::syncPlugins(const SpeakerConfig& config) {
  PluginInstance::releaseRetired();  // units the render thread let go of since the last call
  std::map<QUuid, PluginSlot> wanted;
  for (Speaker speaker : config.layout.speakers()) {
    auto setting = config.settings.find(speaker);
    if (setting == config.settings.end()) continue;
    for (const PluginSlot& slot : setting->second.plugins) wanted.insert_or_assign(slot.id, slot);
  }
  for (auto it = plugins_.begin(); it != plugins_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    pluginWindows_.erase(it->first);  // closes its editor, which would otherwise keep the unit
    // A state call still running holds its own reference to the flag, so dropping the entry does
    // not take it from that thread.
    stateCallsOut_.erase(it->first);
    it = plugins_.erase(it);
  }
  for (const auto& [id, slot] : wanted)
    if (!plugins_.count(id) && !loadingPlugins_->count(id)) load(slot);
}

void PluginRack::load(const PluginSlot& slot) {
  if (keptOut(slot.id)) {
    setError(slot.id, slot.name, stuckCalls_.count(slot.id) ? hungDescription() : crashedDescription());
    return;
  }
  // loadJobs_ keeps the slot until the job really ends, while loadingPlugins_ drops it as soon as
  // the plug-in is told stuck. pluginCameBack() needs the difference to tell a load still running
  // from one to start anew.
  loadJobs_.insert(slot.id);
  setLoading(slot.id, true);
  auto errors = pluginErrors_.value();
  if (errors.erase(slot.id)) pluginErrors_.set(std::move(errors));
  if (record_) record_->loadStarting(slot.id);
  auto loadInstance = roads_.loadInstance;
  std::uint32_t cycle = roads_.cycleFrames ? roads_.cycleFrames() : 0;
  if (cycle == 0) cycle = PluginInstance::kDefaultCycleFrames;
  platform::Job::start(this, [this, slot, loadInstance, cycle](platform::JobToken token) -> platform::Task<> {
    std::shared_ptr<PluginInstance> instance;
    QString error;
    // A named work object: a temporary closure inside the co_await expression is destroyed
    // twice by GCC 12's coroutines.
    auto work = [slot, loadInstance, cycle] { return loadInstance(slot, cycle); };
    try {
      auto loaded = co_await platform::inBackground(token, std::move(work), platform::BackgroundWait::UntilDone);
      instance = std::move(loaded);
    } catch (const platform::AudioUnitError& failure) {
      error = QString::fromStdString(failure.localizedDescription());
    }
    // Reached after an AudioUnitError too: instance is then null and error holds the text.
    finishLoad(slot, std::move(instance), error);
  });
}

void PluginRack::finishLoad(const PluginSlot& slot, std::shared_ptr<PluginInstance> instance, const QString& error) {
  loadJobs_.erase(slot.id);
  if (stuckCalls_.count(slot.id)) {
    // A call of this load was told stuck, and has come back since: the load ends once the
    // watch says so (it is no longer "loading", nor on the record as such).
    endedWhileStuck_.insert_or_assign(slot.id, EndedLoad{slot, std::move(instance), error});
    return;
  }
  // The record lists the slot as loading until the chain has been rebuilt with its instance, so a
  // crash in that step is blamed on it as well.
  installLoad(slot, std::move(instance), error);
  if (record_) record_->loadEnded(slot.id);
  setLoading(slot.id, false);
}

// If the slot was removed while its load ran, neither an instance nor an error is stored for a
// load that succeeded.
void PluginRack::installLoad(const PluginSlot& slot, std::shared_ptr<PluginInstance> instance, const QString& error) {
  if (!instance) {
    setError(slot.id, slot.name, error);
  } else if (slotExists(slot.id)) {
    plugins_[slot.id] = std::move(instance);
    if (auto config = roads_.config()) roads_.rebuildChain(*config);
  }
}

void PluginRack::setError(const QUuid& id, const QString& slotName, const QString& description) {
  auto errors = pluginErrors_.value();
  errors[id] = pluginLoadFailureText(slotName, description);
  pluginErrors_.set(std::move(errors));
}

// Only a slot's first stuck call does the work below; later ones just raise the count that
// pluginCameBack() lowers. With two calls stuck the count is 2, and the slot stays out until both
// have returned.
void PluginRack::pluginStuck(const QUuid& id) {
  if (stuckCalls_[id]++ > 0) return;
  if (record_) record_->keepOut(id);
  std::optional<QString> name;
  if (auto config = roads_.config()) forFirstSlot(*config, id, [&](PluginSlot& slot) { name = slot.name; });
  if (auto found = plugins_.find(id); found != plugins_.end()) {
    name = found->second->slot().name;
    // This reference must be taken before the erase below, which could otherwise drop the last one
    // and free the unit under its stuck thread.
    neverFreed().push_back(found->second);
    pluginWindows_.erase(id);
    plugins_.erase(found);
    // Should its thread come back, the next cycle plays without it.
    if (auto config = roads_.config()) roads_.rebuildChain(*config);
  }
  if (name) setError(id, *name, hungDescription());
  setLoading(id, false);
}

// Acts once the last stuck call is back: a load that ended meanwhile is installed, one still
// running is shown as loading again, and otherwise a slot that still exists loads anew. The count
// and the record are cleared first, since load() asks keptOut() and would refuse the slot.
void PluginRack::pluginCameBack(const QUuid& id) {
  const auto stuck = stuckCalls_.find(id);
  if (stuck == stuckCalls_.end() || --stuck->second > 0) return;
  stuckCalls_.erase(stuck);
  if (record_) record_->cameBack(id);
  auto errors = pluginErrors_.value();
  if (errors.erase(id)) pluginErrors_.set(std::move(errors));
  if (auto ended = endedWhileStuck_.extract(id)) {
    installLoad(ended.mapped().slot, std::move(ended.mapped().instance), ended.mapped().error);
  } else if (loadJobs_.count(id)) {
    // keepOut() took this load off the record; it goes back on so that a crash in the rest of it
    // is still blamed on the slot.
    if (record_) record_->loadStarting(id);
    setLoading(id, true);
  } else if (auto config = roads_.config()) {
    // Its instance was dropped while it was stuck (it stays in neverFreed, where its thread may
    // still be): the slot loads anew.
    std::optional<PluginSlot> slot;
    forFirstSlot(*config, id, [&](PluginSlot& found) { slot = found; });
    if (slot && !plugins_.count(id)) load(*slot);
  }
}

bool PluginRack::slotExists(const QUuid& id) const {
  auto config = roads_.config();
  return config && forFirstSlot(*config, id, [](PluginSlot&) {});
}

// roads_.config() hands out a copy, so nothing changes until writeConfig(). A speaker without a
// setting starts from a default one, and the whole configuration is written even if the step
// changed nothing.
void PluginRack::editPlugins(Speaker speaker, const EditStep& step) {
  auto config = roads_.config();
  if (!config) return;
  SpeakerSetting setting;
  if (auto found = config->settings.find(speaker); found != config->settings.end()) setting = found->second;
  step(setting.plugins);
  if (setting.plugins.size() > SpeakerSetting::maxPlugins) setting.plugins.resize(SpeakerSetting::maxPlugins);
  config->settings.insert_or_assign(speaker, std::move(setting));
  roads_.writeConfig(*config);
}

void PluginRack::addPlugin(const PluginCatalog::Item& item, Speaker speaker) {
  if (auto config = roads_.config()) {
    auto setting = config->settings.find(speaker);
    // A full list is refused here, as editPlugins() would cut the appended slot off again.
    if (setting != config->settings.end() && setting->second.plugins.size() >= SpeakerSetting::maxPlugins) return;
  }
  const PluginSlot slot = freshSlot(item);
  editPlugins(speaker, [&](std::vector<PluginSlot>& list) { list.push_back(slot); });
  openWhenLoaded(slot.id, speaker, 0);
}

void PluginRack::replacePlugin(const QUuid& id, const PluginCatalog::Item& item, Speaker speaker) {
  // The replacement has its own identifier, so the next syncPlugins() drops the old instance and
  // loads the new one. If id is not in the list, the new slot is stored nowhere and
  // openWhenLoaded() ends at its first check.
  const PluginSlot slot = freshSlot(item);
  editPlugins(speaker, [&](std::vector<PluginSlot>& list) {
    auto found = std::find_if(list.begin(), list.end(), [&](const PluginSlot& s) { return s.id == id; });
    if (found != list.end()) *found = slot;
  });
  openWhenLoaded(slot.id, speaker, 0);
}

void PluginRack::removePlugin(const QUuid& id, Speaker speaker) {
  editPlugins(speaker, [&](std::vector<PluginSlot>& list) {
    std::erase_if(list, [&](const PluginSlot& s) { return s.id == id; });
  });
}

void PluginRack::toggleBypass(const QUuid& id, Speaker speaker) {
  editPlugins(speaker, [&](std::vector<PluginSlot>& list) {
    auto found = std::find_if(list.begin(), list.end(), [&](const PluginSlot& s) { return s.id == id; });
    if (found != list.end()) found->bypass = !found->bypass;
  });
}

void PluginRack::movePlugin(const QUuid& id, Speaker speaker, int offset) {
  editPlugins(speaker, [&](std::vector<PluginSlot>& list) {
    auto found = std::find_if(list.begin(), list.end(), [&](const PluginSlot& s) { return s.id == id; });
    if (found == list.end()) return;
    // The two slots trade places and those between stay put: moving A by 2 in A, B, C gives C, B,
    // A. A target outside the list, such as -1 from the first slot, changes nothing.
    const auto target = (found - list.begin()) + offset;
    if (target >= 0 && target < static_cast<std::ptrdiff_t>(list.size())) std::swap(*found, list[target]);
  });
}

void PluginRack::openWhenLoaded(const QUuid& id, Speaker speaker, int tries) {
  platform::ClockTimer::singleShot(kOpenCheckDelay, this, [this, id, speaker, tries] {
    if (plugins_.count(id)) {
      openPluginUI(id, speaker);
    } else if (tries < kOpenTries && slotExists(id) && !pluginErrors_->count(id)) {
      openWhenLoaded(id, speaker, tries + 1);
    }
  });
}

void PluginRack::openPluginUI(const QUuid& id, Speaker speaker) {
  auto instance = plugins_.find(id);
  if (instance == plugins_.end()) return;
  std::optional<int> position;
  if (auto config = roads_.config()) {
    if (auto setting = config->settings.find(speaker); setting != config->settings.end()) {
      const auto& list = setting->second.plugins;
      auto found = std::find_if(list.begin(), list.end(), [&](const PluginSlot& s) { return s.id == id; });
      if (found != list.end()) position = int(found - list.begin()) + 1;
    }
  }
  const QString title = pluginWindowTitle(instance->second->slot().name, speaker, position);
  // The callback may outlive the rack; the pointer is null by then and the callback does nothing.
  QPointer<PluginRack> weak(this);
  auto onClose = [weak, id] {
    if (!weak) return;
    weak->savePluginState(id);
    weak->pluginWindows_.erase(id);
  };
  // Replacing an earlier controller closes its window.
  pluginWindows_[id] = std::make_unique<PluginWindowController>(instance->second, title, onClose);
}

void PluginRack::savePluginState(const QUuid& id) { saveStates({id}); }

// Collects one call per loaded slot, runs them on the state line, then stores what came back.
// Identifiers without an instance are skipped and not named in the answer.
std::vector<QString> PluginRack::saveStates(const std::vector<QUuid>& ids) {
  struct Asked {
    QUuid id;
    QString name;
    std::shared_ptr<std::optional<QByteArray>> state;
  };
  std::vector<Asked> asked;
  std::vector<QString> leftOut;
  std::vector<std::function<void()>> calls;
  if (!roads_.config()) return leftOut;
  for (const QUuid& id : ids) {
    auto instance = plugins_.find(id);
    if (instance == plugins_.end()) continue;
    auto& out = stateCallsOut_[id];
    if (!out) out = std::make_shared<std::atomic<bool>>(false);
    if (out->exchange(true)) {  // the last call has not come back: it would meet the plug-in as stuck
      leftOut.push_back(instance->second->slot().name);
      continue;
    }
    auto state = std::make_shared<std::optional<QByteArray>>();
    asked.push_back({id, instance->second->slot().name, state});
    // The call owns the unit, the place for its result and the flag, since it may end after this
    // method has returned and the slot has been dropped.
    calls.push_back([unit = instance->second, state, out] {
      *state = unit->savedState();
      out->store(false);
    });
  }
  const std::vector<bool> back = stateLine().run(std::move(calls));
  // back[i] belongs to asked[i], as both lists were filled in step. The state is read only if its
  // call came back; until then the other thread may be writing it.
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (!back[i]) {
      leftOut.push_back(asked[i].name);
      continue;
    }
    // Fetched anew for each slot, so that each write builds on the one before. A slot removed in
    // the meantime causes no write.
    auto config = roads_.config();
    if (config && forFirstSlot(*config, asked[i].id, [&](PluginSlot& slot) { slot.state = *asked[i].state; }))
      roads_.writeConfig(*config);
  }
  return leftOut;
}

void PluginRack::runEnding() {
  if (record_) record_->runEnding();
}

// Asks loaded instances only: slots still loading, failed or kept out are not among the names
// answered.
std::vector<QString> PluginRack::saveAllPluginStates() {
  std::vector<QUuid> ids;
  for (const auto& [id, instance] : plugins_) ids.push_back(id);
  return saveStates(ids);
}

}  // namespace ambio
