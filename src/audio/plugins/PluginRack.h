#pragma once
// The coordinator's plug-in part: the loaded instances of the configured slots, their load jobs
// and errors, the slot edits written through the speaker store, the editor windows, and the
// saving of live plug-in state back into the slots. The slots are the stored truth; instances
// follow them through syncPlugins(). Main thread only, except the loading itself, which runs
// on a background thread of the task pool.
//
// A slot whose plug-in crashed the application at an earlier run, or hangs in this one (the
// hang watch says so: platform::PluginHangWatch), is kept out: its load fails at once with the
// same sentence, and a hung instance leaves the chain but is never freed, since the thread
// stuck in it still uses it. A plug-in that comes back from its hang (one that was only slow)
// is let in again: a load that was under way ends as any load does, and a slot whose instance
// was dropped loads anew.
//
// The main thread never runs a plug-in's code itself: states are taken on a line of calls of
// their own (platform::PluginCallLine), waited for at most kStatePatience each, and units are
// freed on another, not waited for. A state that does not come back in time is not taken: the
// slot keeps the state it had, and the caller learns which plug-ins were left so.
//
// The coordinator owns one rack and hands it three roads into the rest of the system: the
// store's current configuration, writing (and saving) a configuration, and rebuilding the chain.
#include <QObject>
#include <QString>
#include <QUuid>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "audio/model/SpeakerConfig.h"
#include "audio/plugins/PluginCatalog.h"
#include "audio/plugins/PluginInstance.h"
#include "audio/plugins/PluginRunRecord.h"
#include "audio/plugins/PluginWindowController.h"
#include "platform/observe/Published.h"

namespace ambio {

class PluginRack : public QObject {
 public:
  struct Roads {
    std::function<std::optional<SpeakerConfig>()> config;       // the store's current configuration
    std::function<void(const SpeakerConfig&)> writeConfig;      // writes it to the store and saves
    std::function<void(const SpeakerConfig&)> rebuildChain;     // builds and installs a new chain
    // Creates and prepares an instance for the device's cycle in frames; runs on a background
    // thread. Throws platform::AudioUnitError. PluginInstance::load at 48000 Hz unless a test
    // says otherwise.
    std::function<std::shared_ptr<PluginInstance>(const PluginSlot&, std::uint32_t cycleFrames)> loadInstance;
    // The output device's cycle in frames, read on the main thread when a load starts; none
    // (or 0) announces 512.
    std::function<std::uint32_t()> cycleFrames;
    // The folder of the user defaults, where the rack records loads and crashes so that a slot
    // whose plug-in crashed the application stays out at the next start; empty keeps no record.
    QString recordFolder;
  };
  using EditStep = std::function<void(std::vector<PluginSlot>&)>;

  static constexpr int kOpenTries = 20;
  // How long the main thread waits for one plug-in's state: a state is taken in milliseconds.
  static constexpr std::chrono::milliseconds kStatePatience{1000};

  explicit PluginRack(Roads roads, QObject* parent = nullptr);
  ~PluginRack() override;

  const std::map<QUuid, std::shared_ptr<PluginInstance>>& plugins() const { return plugins_; }
  const std::map<QUuid, std::unique_ptr<PluginWindowController>>& pluginWindows() const { return pluginWindows_; }
  const platform::Published<std::set<QUuid>>& loadingPlugins() const { return loadingPlugins_; }
  const platform::Published<std::map<QUuid, QString>>& pluginErrors() const { return pluginErrors_; }

  // Drops instances (and editors) of slots no speaker of the layout has any more, and starts a
  // load job for every configured slot without an instance that is not loading already. A slot
  // whose plug-in crashed or hung the application fails at once instead (see PluginRunRecord).
  void syncPlugins(const SpeakerConfig& config);
  void load(const PluginSlot& slot);
  bool slotExists(const QUuid& id) const;

  void editPlugins(Speaker speaker, const EditStep& step);
  void addPlugin(const PluginCatalog::Item& item, Speaker speaker);
  void replacePlugin(const QUuid& id, const PluginCatalog::Item& item, Speaker speaker);
  void removePlugin(const QUuid& id, Speaker speaker);
  void toggleBypass(const QUuid& id, Speaker speaker);
  void movePlugin(const QUuid& id, Speaker speaker, int offset);

  void openWhenLoaded(const QUuid& id, Speaker speaker, int tries);
  void openPluginUI(const QUuid& id, Speaker speaker);

  void savePluginState(const QUuid& id);
  // Answers the names of the plug-ins whose state did not come back in time (their slots keep
  // the state they had).
  std::vector<QString> saveAllPluginStates();

  // The application is about to end: the loads under way blame nothing, as at a clean end.
  void runEnding();

 private:
  void finishLoad(const PluginSlot& slot, std::shared_ptr<PluginInstance> instance, const QString& error);
  void setLoading(const QUuid& id, bool loading);
  void setError(const QUuid& id, const QString& slotName, const QString& description);
  void installLoad(const PluginSlot& slot, std::shared_ptr<PluginInstance> instance, const QString& error);
  bool keptOut(const QUuid& id) const;
  // The hang watch found a call into this slot's plug-in that does not come back, or one that
  // came back after all.
  void pluginStuck(const QUuid& id);
  void pluginCameBack(const QUuid& id);

  struct EndedLoad {
    PluginSlot slot;
    std::shared_ptr<PluginInstance> instance;
    QString error;
  };

  // Takes the loaded instances' states on the state line and stores those that came back in
  // their slots, one write each; answers the names of the plug-ins whose state did not.
  std::vector<QString> saveStates(const std::vector<QUuid>& ids);

  Roads roads_;
  std::unique_ptr<PluginRunRecord> record_;
  std::map<QUuid, int> stuckCalls_;  // slots with calls into their plug-in that do not come back
  std::set<QUuid> loadJobs_;         // load jobs under way, hung ones included
  // Loads that ended before the watch said their stuck call came back: they end when it does.
  std::map<QUuid, EndedLoad> endedWhileStuck_;
  // Per slot, whether a call for its state has not come back yet: no second one is made meanwhile.
  std::map<QUuid, std::shared_ptr<std::atomic<bool>>> stateCallsOut_;
  int hangListener_ = 0;
  std::map<QUuid, std::shared_ptr<PluginInstance>> plugins_;
  std::map<QUuid, std::unique_ptr<PluginWindowController>> pluginWindows_;
  platform::Published<std::set<QUuid>> loadingPlugins_;
  platform::Published<std::map<QUuid, QString>> pluginErrors_;
};

}  // namespace ambio
