#pragma once
// The audio coordinator: the one observable object that owns the output engine and the loaded
// plug-in instances, follows the speaker store's configuration (starting, restarting or
// stopping the engine and rebuilding the processing chain), carries the live listening
// controls (volume, mute, dim, bypass, solo, listen-as, the test noise), follows the system
// default output and publishes the engine's status ten times a second.
//
// Main thread only. It reaches the render thread solely through the engine's lock (chain,
// master gain and mute, test channel and gain) and reads the status under its stats lock.
#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/engine/OutputEngine.h"
#include "audio/engine/OutputLiveness.h"
#include "audio/model/ListenAs.h"
#include "audio/model/Speaker.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/plugins/PluginRack.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/observe/Published.h"
#include "platform/observe/Subscription.h"

namespace ambio {

class SpeakerStore;
class PluginInstance;
struct AudioDevice;

namespace platform {
class ClockTimer;
}

class AudioSystem : public QObject {
  Q_OBJECT

 public:
  using ListenAs = ambio::ListenAs;

  static inline const QString volumeKey = QStringLiteral("audio.volumeDb");
  static inline const QString mutedKey = QStringLiteral("audio.muted");
  static inline const QString bypassMatchedKey = QStringLiteral("audio.bypassMatched.v2");
  static inline const QString statusPathKey = QStringLiteral("debug.statusPath");

  explicit AudioSystem(SpeakerStore& speakers, platform::UserDefaults& defaults = platform::UserDefaults::standard(),
                       QObject* parent = nullptr);
  ~AudioSystem() override;

  OutputEngine& output() { return *output_; }
  SpeakerStore& speakers() { return speakers_; }

  // ---- live controls: every assignment has its effect, also an unchanged value ----
  double volumeDb() const { return *volumeDb_; }
  void setVolumeDb(double volumeDb);
  bool muted() const { return *muted_; }
  void setMuted(bool muted);
  bool dim() const { return *dim_; }
  void setDim(bool dim);
  bool bypass() const { return *bypass_; }
  void setBypass(bool bypass);
  bool bypassMatched() const { return *bypassMatched_; }
  void setBypassMatched(bool bypassMatched);
  const std::set<Speaker>& soloed() const { return *soloed_; }
  void setSoloed(std::set<Speaker> soloed);
  ListenAs listenAs() const { return *listenAs_; }
  void setListenAs(ListenAs listenAs);
  double testLevelDb() const { return *testLevelDb_; }
  void setTestLevelDb(double testLevelDb);

  // 1-based output channel playing the test noise.
  const std::optional<std::int64_t>& testChannel() const { return *testChannel_; }
  const OutputEngine::Stats& stats() const { return *stats_; }

  const platform::Published<double>& volumeDbPublished() const { return volumeDb_; }
  const platform::Published<bool>& mutedPublished() const { return muted_; }
  const platform::Published<bool>& dimPublished() const { return dim_; }
  const platform::Published<bool>& bypassPublished() const { return bypass_; }
  const platform::Published<bool>& bypassMatchedPublished() const { return bypassMatched_; }
  const platform::Published<std::set<Speaker>>& soloedPublished() const { return soloed_; }
  const platform::Published<ListenAs>& listenAsPublished() const { return listenAs_; }
  const platform::Published<double>& testLevelDbPublished() const { return testLevelDb_; }
  const platform::Published<std::optional<std::int64_t>>& testChannelPublished() const { return testChannel_; }
  const platform::Published<OutputEngine::Stats>& statsPublished() const { return stats_; }

  // ---- operations ----
  // Forgets the running engine and applies the store's configuration at once: a fresh start.
  void restart();
  // Switches the configured interface and, on request, the system default output.
  void useInterface(const AudioDevice& device, bool setSystemOutput);
  // Makes the device the system default output, unless it already is; does nothing in
  // screenshot mode, which never changes the system output. Whether it worked shows in the
  // next refresh of the device list.
  void makeSystemOutput(const AudioDevice& device);
  // Test noise on a 1-based channel; a sequence plays each channel for `seconds`, then stops.
  void playTest(std::int64_t channel);
  void playSequence(std::vector<std::int64_t> channels, double seconds);
  void stopTest();
  // The last peak of a 1-based channel in dB, -200 when there is none.
  double peakDb(std::int64_t channel) const;
  // Output channels of the configuration's interface, 0 when it is not connected.
  static std::int64_t outChannels(const SpeakerConfig& config);

  // ---- plug-in instances: the rack's, the one way in to them; it writes slot edits through the
  // speaker store and rebuilds the chain after every successful load ----
  PluginRack& rack() { return *rack_; }
  const PluginRack& rack() const { return *rack_; }

  // What the application saves last as it quits (its settings, which may ask the user), run
  // after the plug-in states are written and before anything may wait on a plug-in that does
  // not return: from then on the hang watch may end the process.
  void setSaveAtQuit(std::function<void()> save) { saveAtQuit_ = std::move(save); }

  // ---- run by the coordinator's own timer and notifications; public for tests ----
  void statusTick();
  void quit();
  // The status file's text for a time (seconds since 1970).
  QString statusText(double unixSeconds) const;

 signals:
  void volumeDbChanged();
  void mutedChanged();
  void dimChanged();
  void bypassChanged();
  void bypassMatchedChanged();
  void soloedChanged();
  void listenAsChanged();
  void testLevelDbChanged();
  void testChannelChanged();
  void statsChanged();
  void loadingPluginsChanged();
  void pluginErrorsChanged();

 private:
  void applyVolume();
  void apply(const std::optional<SpeakerConfig>& config);
  void rebuildChain(const SpeakerConfig& config);
  void rebuildFromStore();
  std::unique_ptr<PluginRack> makeRack();
  void deviceListChanged();
  void followDefaultOutput();
  void handTestToEngine(std::int64_t channel);
  void sequenceTick();
  // The engine's status as shown: a stopped output when its cycles stand still.
  OutputEngine::Stats observedStats();
  // The hang watch declared a render call stuck: the engine goes on without it, when it can.
  void renderCallStuck(const std::string& label);
  std::optional<std::string> slotName(const std::string& label) const;
  std::optional<std::string> pluginName(const RenderInsert* insert) const;

  std::unique_ptr<OutputEngine> output_;
  SpeakerStore& speakers_;
  platform::UserDefaults& defaults_;

  platform::Published<double> volumeDb_;
  platform::Published<bool> muted_;
  platform::Published<bool> dim_{false};
  platform::Published<bool> bypass_{false};
  platform::Published<bool> bypassMatched_;
  platform::Published<std::set<Speaker>> soloed_;
  platform::Published<ListenAs> listenAs_{ListenAs::native};
  platform::Published<double> testLevelDb_{-24.0};
  platform::Published<std::optional<std::int64_t>> testChannel_;
  platform::Published<OutputEngine::Stats> stats_;

  std::unique_ptr<PluginRack> rack_;
  OutputLiveness liveness_;
  bool shownStopped_ = false;
  // The plug-in whose stuck call holds the output, when the device could not go on without it.
  std::optional<std::string> heldBy_;
  int hangListener_ = 0;
  std::optional<std::string> runningKey_;
  bool devicePresent_ = true;
  std::vector<platform::Subscription> bag_;
  platform::ClockTimer* statsTimer_ = nullptr;
  std::vector<std::int64_t> sequence_;
  platform::ClockTimer* testTimer_ = nullptr;
  std::function<void()> saveAtQuit_;
};

}  // namespace ambio
