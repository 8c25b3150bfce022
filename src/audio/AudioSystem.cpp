/*
 * Turns the speaker store's configuration, the listening controls and device notifications into
 * calls on one OutputEngine. A published configuration goes to apply(), which starts the engine if
 * the interface or the capture flag changed, then syncs the plug-in rack and hands over a new
 * chain. The control setters publish their value first, because applyVolume() and rebuildChain()
 * read the published values rather than take arguments. In the other direction a 100 ms timer
 * takes the engine's status, corrects it when the render cycles stand still and publishes it. Work
 * stays on the main thread except for the hang listener, which tells the engine at once and posts
 * the rest back.
 */
#include "audio/AudioSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSaveFile>
#include <QTimeZone>
#include <cmath>

#include "audio/Snapshot.h"
#include "audio/devices/AudioDevice.h"
#include "audio/devices/HAL.h"
#include "audio/engine/ChainBuilder.h"
#include "audio/model/SpeakerLimits.h"
#include "audio/plugins/PluginInstance.h"
#include "audio/store/SpeakerStore.h"
#include "platform/math/Decibel.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/plugins/PluginHangWatch.h"
#include "platform/text/Format.h"
#include "platform/time/ClockTimer.h"

namespace ambio {
namespace {

namespace hw = platform::hw;

// The device whose UID equals uid exactly, or 0.
hw::ObjectID deviceWithUID(const QString& uid) { return HAL::deviceWithUID(uid).value_or(0); }

// Gives 0 when the property cannot be read. followDefaultOutput() then relies on its check for an
// empty UID to stop there.
hw::ObjectID defaultOutputDevice() {
  return HAL::getUInt32(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice)).value_or(0);
}

// Text inside double quotes, with quotes, apostrophes, backslashes and control characters
// escaped with a backslash.
QString quoted(const std::string& text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : QString::fromStdString(text)) {
    switch (c.unicode()) {
      case '"': out += QStringLiteral("\\\""); break;
      case '\'': out += QStringLiteral("\\'"); break;
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case 0: out += QStringLiteral("\\0"); break;
      default:
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
          out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        else
          out += c;
    }
  }
  return out + QLatin1Char('"');
}

QString captureText(const OutputEngine::CaptureState& state) {
  const QString prefix = QStringLiteral("TessaroAmbio.OutputEngine.CaptureState.");
  switch (state.kind()) {
    case OutputEngine::CaptureState::Kind::failed: return prefix + "failed(" + quoted(state.message()) + ")";
    case OutputEngine::CaptureState::Kind::off: return prefix + "off";
    case OutputEngine::CaptureState::Kind::starting: return prefix + "starting";
    case OutputEngine::CaptureState::Kind::waiting: return prefix + "waiting";
    case OutputEngine::CaptureState::Kind::active: return prefix + "active";
  }
  // Reached only if kind() holds none of the listed values. The switch has no default branch, so a
  // compiler can warn when a new kind is added without its text.
  return prefix;
}

QString statsText(const OutputEngine::Stats& s) {
  QStringList peaks;
  for (double v : s.channelPeaksDb) peaks << QString::fromStdString(platform::shortestDecimal(v));
  // One arg() call with all five texts replaces the markers in a single pass, so a "%1" inside an
  // error message stays as it is. Chained calls would substitute into it.
  return QStringLiteral("Stats(running: %1, capture: %2, outChannels: %3, channelPeaksDb: [%4], lastError: %5)")
      .arg(s.running ? "true" : "false", captureText(s.capture), QString::number(s.outChannels),
           peaks.join(QStringLiteral(", ")),
           s.lastError ? QStringLiteral("Optional(") + quoted(*s.lastError) + ")" : QStringLiteral("nil"));
}

// A stored setting counts only when it holds a value of the expected kind.
double storedDouble(platform::UserDefaults& defaults, const QString& key, double fallback) {
  // A value of another kind gives the fallback instead of being converted, and so does a missing
  // key.
  const auto value = defaults.value(key);
  return value && value->kind() == platform::DefaultsValue::Kind::Double ? *value->toDouble() : fallback;
}
bool storedBool(platform::UserDefaults& defaults, const QString& key, bool fallback) {
  const auto value = defaults.value(key);
  return value && value->kind() == platform::DefaultsValue::Kind::Bool ? *value->toBool() : fallback;
}

}  // namespace

// Members are initialised in the order the class declares them, so output_, speakers_ and
// defaults_ exist before rack_. makeRack() reads defaults_ at once and hands out callbacks that
// use the other two, so rack_ must stay declared after them.
AudioSystem::AudioSystem(SpeakerStore& speakers, platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent),
      output_(std::make_unique<OutputEngine>()),
      speakers_(speakers),
      defaults_(defaults),
      // Held to the master fader's range: a damaged file must not start the output loud.
      volumeDb_(SpeakerLimits::volumeDb.clamp(storedDouble(defaults, volumeKey, 0.0))),
      muted_(storedBool(defaults, mutedKey, false)),
      bypassMatched_(storedBool(defaults, bypassMatchedKey, false)),
      rack_(makeRack()) {
  volumeDb_.forwardChanges(this, &AudioSystem::volumeDbChanged);
  muted_.forwardChanges(this, &AudioSystem::mutedChanged);
  dim_.forwardChanges(this, &AudioSystem::dimChanged);
  bypass_.forwardChanges(this, &AudioSystem::bypassChanged);
  bypassMatched_.forwardChanges(this, &AudioSystem::bypassMatchedChanged);
  soloed_.forwardChanges(this, &AudioSystem::soloedChanged);
  listenAs_.forwardChanges(this, &AudioSystem::listenAsChanged);
  testLevelDb_.forwardChanges(this, &AudioSystem::testLevelDbChanged);
  testChannel_.forwardChanges(this, &AudioSystem::testChannelChanged);
  stats_.forwardChanges(this, &AudioSystem::statsChanged);
  rack_->loadingPlugins().forwardChanges(this, &AudioSystem::loadingPluginsChanged);
  rack_->pluginErrors().forwardChanges(this, &AudioSystem::pluginErrorsChanged);

  // Gives the engine the stored volume and mute before the subscription below can bring a
  // configuration that starts it.
  applyVolume();
  // Edits made by the rack come this way too: it writes them with setConfig(), and the publication
  // leads back to apply().
  bag_.push_back(speakers_.configPublished().subscribe(this, [this](const std::optional<SpeakerConfig>& config) {
    apply(config);
  }));
  // Listeners, timer and observer all have this object as context: they end with it.
  HAL::listen(hw::kSystemObject, HAL::address(hw::kPropDevices), [self = QPointer(this)] {
    if (self) self->deviceListChanged();
  });
  HAL::listen(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), [self = QPointer(this)] {
    if (self) self->followDefaultOutput();
  });
  // A render call stuck in a plug-in holds the output's cycle: the engine hears of it at once on
  // the watch's thread (a stop under way waits for that cycle), and goes on without it from here.
  hangListener_ = platform::PluginHangWatch::listen([this](const platform::PluginHangWatch::Event& event) {
    using Event = platform::PluginHangWatch::Event;
    // Calls stuck outside rendering, such as a load, do not hold the output's cycle and are
    // ignored here.
    if (event.what != Event::What::stuck || event.kind != platform::PluginCalls::Kind::render) return;
    output_->renderDeclaredStuck();
    // The label is copied into the closure because event is only a reference for the length of
    // this callback.
    platform::postToMain(this, [this, label = event.label] { renderCallStuck(label); });
  });
  statsTimer_ = new platform::ClockTimer(this);
  connect(statsTimer_, &platform::ClockTimer::timeout, this, &AudioSystem::statusTick);
  statsTimer_->start(platform::Clock::fromMilliseconds(100));
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &AudioSystem::quit);
}

// The listener holds a bare this and uses output_ from another thread. The body of a destructor
// runs before the members are destroyed, so the listener is removed while the engine still exists.
AudioSystem::~AudioSystem() { platform::PluginHangWatch::unlisten(hangListener_); }

// ---- controls -------------------------------------------------------------------------------

void AudioSystem::setVolumeDb(double volumeDb) {
  volumeDb_.set(volumeDb);
  applyVolume();
  defaults_.set(volumeKey, volumeDb);
}

void AudioSystem::setMuted(bool muted) {
  muted_.set(muted);
  applyVolume();
  defaults_.set(mutedKey, muted);
}

// Dim is not written to the defaults, so it is off at each start; solo, listen-as, bypass and the
// test level are not kept either.
void AudioSystem::setDim(bool dim) {
  dim_.set(dim);
  applyVolume();
}

// Bypass needs both steps: it decides whether the master volume counts and it is one of the
// controls the chain is built from.
void AudioSystem::setBypass(bool bypass) {
  bypass_.set(bypass);
  applyVolume();
  rebuildFromStore();
}

void AudioSystem::setBypassMatched(bool bypassMatched) {
  bypassMatched_.set(bypassMatched);
  defaults_.set(bypassMatchedKey, bypassMatched);
  applyVolume();
  rebuildFromStore();
}

void AudioSystem::setSoloed(std::set<Speaker> soloed) {
  soloed_.set(std::move(soloed));
  rebuildFromStore();
}

void AudioSystem::setListenAs(ListenAs listenAs) {
  listenAs_.set(listenAs);
  rebuildFromStore();
}

void AudioSystem::setTestLevelDb(double testLevelDb) {
  testLevelDb_.set(testLevelDb);
  // With no test playing only the value is published; the next test picks it up in
  // handTestToEngine().
  if (*testChannel_) handTestToEngine(**testChannel_);
}

void AudioSystem::applyVolume() {
  float gain;
  if (*bypass_ && !*bypassMatched_)
    gain = 1.0f;  // plain bypass ignores the master volume
  else
    gain = static_cast<float>(Decibel::toGain(*volumeDb_, SpeakerLimits::volumeDb.lowest));
  // Dim comes after the choice above, so it also lowers plain bypass: 1.0 becomes 0.1, which is 20
  // dB down.
  if (*dim_) gain *= 0.1f;
  output_->setVolume(gain);
  output_->setMuted(*muted_);
}

// ---- configuration --------------------------------------------------------------------------

void AudioSystem::apply(const std::optional<SpeakerConfig>& config) {
  if (!config) {
    output_->stop();
    // Without this, the same interface coming back would match the old key and the stopped engine
    // would not be started again.
    runningKey_.reset();
    return;
  }
  // Only these two values call for a new start. With "X|true" running, an edit to a speaker's
  // settings gives the same key and goes straight to the chain, while turning processing off gives
  // "X|false" and starts the engine anew.
  const std::string key = config->deviceUID.toStdString() + "|" + (config->processSystemAudio ? "true" : "false");
  if ((!runningKey_ || *runningKey_ != key) && !Snapshot::requested()) {
    output_->clearLastError();
    output_->start(config->deviceUID.toStdString(), config->processSystemAudio);
    // The key is recorded without asking whether the start succeeded, so later edits with the same
    // key do not try again. restart() and a change in the interface's presence clear it.
    runningKey_ = key;
  }
  // The rack comes first because the chain's lookup takes its instances from there.
  rack_->syncPlugins(*config);
  rebuildChain(*config);
}

void AudioSystem::rebuildChain(const SpeakerConfig& config) {
  const ChainBuilder::Controls controls{*bypass_, *bypassMatched_, *soloed_, *listenAs_};
  const auto lookup = [this](const QUuid& id) -> std::shared_ptr<RenderInsert> {
    const auto& plugins = rack_->plugins();
    const auto it = plugins.find(id);
    // A slot with no loaded instance gives null. The rack rebuilds the chain after a successful
    // load, and the lookup then finds it.
    return it == plugins.end() ? nullptr : it->second;
  };
  output_->setChain(ChainBuilder::build(config, controls, outChannels(config), lookup));
}

void AudioSystem::rebuildFromStore() {
  // With no configuration there is nothing to build. The control's new value is not lost, since
  // the next rebuildChain() reads it afresh.
  if (const auto& config = speakers_.config()) rebuildChain(*config);
}

std::int64_t AudioSystem::outChannels(const SpeakerConfig& config) {
  const hw::ObjectID device = deviceWithUID(config.deviceUID);
  return device ? HAL::channelCount(device, hw::kScopeOutput) : 0;
}

void AudioSystem::restart() {
  runningKey_.reset();
  apply(speakers_.config());
}

void AudioSystem::deviceListChanged() {
  const auto& config = speakers_.config();
  if (!config) return;
  const bool present = deviceWithUID(config->deviceUID) != 0;
  // Acts only when the configured interface itself appears or goes, so plugging in some other
  // device does not interrupt playback. devicePresent_ starts as true, so an interface missing
  // from the beginning is noticed at the first change of the list.
  if (present == devicePresent_) return;
  devicePresent_ = present;
  runningKey_.reset();
  apply(speakers_.config());
}

void AudioSystem::followDefaultOutput() {
  // A measurement must not have its interface changed underneath it.
  if (Snapshot::requested() || output_->isMeasuring()) return;
  const AudioDevice device = AudioDevice::load(defaultOutputDevice());
  const auto& config = speakers_.config();
  if (device.uid.isEmpty() || (config && config->deviceUID == device.uid)) return;
  if (device.outputChannels > 1 && speakers_.hasSaved(device.uid) &&
      !device.uid.contains(QStringLiteral("blackhole"), Qt::CaseInsensitive))
    useInterface(device, false);
}

void AudioSystem::useInterface(const AudioDevice& device, bool setSystemOutput) {
  // An interface already configured ends the call here, with the system output left as it is.
  if (const auto& config = speakers_.config(); config && config->deviceUID == device.uid) return;
  stopTest();
  // The rack writes its edits into the store's current configuration, so the states have to be
  // saved before select() replaces it.
  rack_->saveAllPluginStates();
  speakers_.select(device);
  // Comes after select(): the notification this causes then finds the device already configured,
  // and followDefaultOutput() returns.
  if (setSystemOutput) makeSystemOutput(device);
}

void AudioSystem::makeSystemOutput(const AudioDevice& device) {
  if (Snapshot::requested() || defaultOutputDevice() == device.id) return;
  const hw::ObjectID id = device.id;
  // A refused change shows itself: the device list refreshed afterwards still names the old one.
  (void)hw::setPropertyData(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), 0, nullptr, sizeof id, &id);
}

// ---- test signal ----------------------------------------------------------------------------

// A channel the interface does not have is published as asked (the strip and the map show it
// playing) but never handed to the render cycle as an index: the engine plays nothing.
void AudioSystem::handTestToEngine(std::int64_t channel) {
  const auto& config = speakers_.config();
  const std::int64_t count = config ? outChannels(*config) : 0;
  // Channels count from 1 here and from 0 in the engine, where -1 means no test. On an interface
  // with 8 outputs, channel 8 is handed over as 7, and channel 9 as -1.
  if (channel < 1 || channel > count) {
    output_->setTest(-1, 0.0f);
    return;
  }
  output_->setTest(channel - 1, static_cast<float>(Decibel::toGain(*testLevelDb_)));
}

void AudioSystem::playTest(std::int64_t channel) {
  // Ends a running sequence first, or its next tick would move the noise away from the channel
  // just asked for.
  if (testTimer_) testTimer_->stop();
  sequence_.clear();
  testChannel_.set(channel);
  handTestToEngine(channel);
}

void AudioSystem::playSequence(std::vector<std::int64_t> channels, double seconds) {
  if (channels.empty()) return;
  // The first channel plays at once and the rest wait for the timer. For channels 1, 2, 5 and 2
  // seconds, 1 starts now, 2 after 2 s, 5 after 4 s, and the tick at 6 s finds the list empty and
  // stops the test.
  sequence_.assign(channels.begin() + 1, channels.end());
  testChannel_.set(channels.front());
  handTestToEngine(channels.front());
  if (!testTimer_) {
    testTimer_ = new platform::ClockTimer(this);
    connect(testTimer_, &platform::ClockTimer::timeout, this, &AudioSystem::sequenceTick);
  }
  // A step of 0 s or less (or not a number) would fire without pause: take the next turn instead.
  const double step = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
  testTimer_->start(std::max<platform::Clock::HostNs>(platform::Clock::fromSeconds(step), 1));
}

void AudioSystem::sequenceTick() {
  // Checked before taking a channel, so the last one also sounds for a full step.
  if (sequence_.empty()) {
    testTimer_->stop();
    stopTest();
    return;
  }
  const std::int64_t channel = sequence_.front();
  sequence_.erase(sequence_.begin());
  testChannel_.set(channel);
  handTestToEngine(channel);
}

void AudioSystem::stopTest() {
  if (testTimer_) testTimer_->stop();
  sequence_.clear();
  testChannel_.set(std::nullopt);
  output_->setTest(-1, 0.0f);
}

double AudioSystem::peakDb(std::int64_t channel) const {
  const auto& peaks = stats_->channelPeaksDb;
  if (channel <= 0 || channel > static_cast<std::int64_t>(peaks.size())) return -200.0;
  return peaks[channel - 1];
}

// ---- status ---------------------------------------------------------------------------------

void AudioSystem::statusTick() {
  // Stands before the early returns so that it runs on every tick, in screenshot mode too.
  output_->releaseRetired();
  if (Snapshot::requested()) {
    const auto& config = speakers_.config();
    stats_.set(Snapshot::demoStats(config ? outChannels(*config) : 0));
    return;
  }
  stats_.set(observedStats());
  const auto path = defaults_.stringValue(statusPathKey);
  if (!path) return;
  const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
  // Lets through only ticks in the first tenth of a second: 50.03 gives 500 and is written, 50.13
  // gives 501 and is not. With a tick every 100 ms that is about one write a second.
  if (static_cast<std::int64_t>(now * 10) % 10 != 0) return;
  // QSaveFile writes to a temporary file and commit() puts it in place, so a reader does not meet
  // a half-written status.
  QSaveFile file(*path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(statusText(now).toUtf8());
  file.commit();
}

OutputEngine::Stats AudioSystem::observedStats() {
  OutputEngine::Stats stats = output_->stats();
  const RenderInsert* held = output_->pluginInCall();
  const bool forGood = output_->renderStuckForGood();
  const auto verdict =
      liveness_.observe({stats.running, output_->renderCycles(), held != nullptr, forGood, platform::Clock::nowNs()});
  const bool stopped = verdict != OutputLiveness::Verdict::playing;
  // Peaks measured before the cycles stopped are not shown again once they come back.
  if (stopped && !shownStopped_) output_->dropPeaks();
  shownStopped_ = stopped;
  if (!stopped) return stats;
  // Once the render is stuck for good, the name kept in heldBy_ is used, which does not depend on
  // the instance still being in the rack. Until then the plug-in now in a call is named, if there
  // is one.
  return shownStats(std::move(stats), verdict, forGood ? heldBy_ : pluginName(held));
}

void AudioSystem::renderCallStuck(const std::string& label) {
  output_->abandonStuckRender();
  // Asked after abandoning the call, because only then is it known whether the engine could go on.
  // If it could, no plug-in is recorded as holding the output.
  if (output_->renderStuckForGood()) heldBy_ = slotName(label);
}

std::optional<std::string> AudioSystem::slotName(const std::string& label) const {
  // The label is expected to be a slot's id as text. Anything else parses to a null id and gives
  // no name.
  const QUuid id = QUuid::fromString(QString::fromStdString(label));
  const auto& config = speakers_.config();
  if (id.isNull() || !config) return std::nullopt;
  for (const auto& [speaker, setting] : config->settings)
    for (const PluginSlot& slot : setting.plugins)
      if (slot.id == id) return slot.name.toStdString();
  return std::nullopt;
}

std::optional<std::string> AudioSystem::pluginName(const RenderInsert* insert) const {
  if (!insert) return std::nullopt;
  for (const auto& [id, instance] : rack_->plugins())
    if (instance.get() == insert) return instance->slot().name.toStdString();
  return std::nullopt;
}

QString AudioSystem::statusText(double unixSeconds) const {
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds * 1000), QTimeZone::utc());
  const auto& config = speakers_.config();
  const QString configLine = config ? QStringLiteral("config: %1 capture=%2")
                                          .arg(config->deviceUID, config->processSystemAudio ? "true" : "false")
                                    : QStringLiteral("config: nil");
  // The time was made in UTC, which is why the offset can be fixed text: 0 seconds gives
  // "1970-01-01 00:00:00 +0000". The statistics are the published ones, so statusTick() sets them
  // before calling this.
  return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + " +0000\n" + configLine + "\n" +
         QStringLiteral("stats: ") + statsText(*stats_) + "\n";
}

// A plug-in stuck in a call (the render's, a load's) must not keep the application from ending:
// once everything kept is written, the hang watch ends the process rather than let stop() or the
// exit wait on that thread forever. The states are taken with a bound (PluginRack), so the main
// thread gets to the settings' last save whatever a plug-in does.
void AudioSystem::quit() {
  rack_->saveAllPluginStates();
  rack_->runEnding();
  // The function is optional, and calling an empty std::function would throw.
  if (saveAtQuit_) saveAtQuit_();
  platform::PluginHangWatch::quitting();
  output_->stop();
}

}  // namespace ambio
