#pragma once
// The model object of one room calibration. The calibration sheet creates one each time it
// opens, observes its published state and calls its operations; the screenshot harness puts one
// into demo states through its parts.
//
// It holds the parts that keep state of their own:
// - RunProgress: what a job shows while it works (phase, stage, status, point, speaker playing,
//   speakers done and failed, countdown, last response);
// - MicrophoneSession: the measurement microphone's recorder, its meter, permission and rate;
// - MeasuringSteps: the steps every measuring job is made of (preparing, the waits for the
//   user, the countdown, a sweep measurement, the sweep level search);
// - LevelAssistant: the level table, its check and the volume-control assistant;
// - SubwooferAlignment: the subwoofer's measurement and the alignment it proposes;
// and the results come from CalibrationResults. What lives where in the calibrator itself:
// - RoomCalibrator.cpp: construction, settings and their save rule, views of the configuration,
//   backups and restore;
// - RoomCalibratorMicrophone.cpp: microphone calibration files, the meter;
// - RoomCalibratorWorkflow.cpp: start, cancel, reset, finish, the start of a run, the
//   microphone test;
// - RoomCalibratorRun.cpp: the bodies of a calibration run and of the subwoofer alignment;
// - RoomCalibratorApply.cpp: writing results into the configuration.
//
// Observing: every published field has an accessor and a change signal named after it
// (CalibratorSignals). The signals go out together in a later turn of the main thread's event
// loop, once per field however often it was set in between (platform::ChangeBatch), so a view
// never sees the calibrator half-way through a change. The computed hasBackup, knobCandidates
// and subAlignTargets signal when their value changes, also when the store changes.
//
// Main thread only. Jobs run on the main thread in turns and suspend at every wait, sleep and
// measurement; each writes into the calibrator only while its run is current, so a cancelled
// job never touches a run started after it. Destroying the calibrator abandons its job and
// ends measuring mode.
#include <QString>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/model/Speaker.h"
#include "audio/model/SpeakerConfig.h"
#include "calibration/CalibratorSignals.h"
#include "calibration/LevelAssistant.h"
#include "calibration/MeasuringSteps.h"
#include "calibration/MicrophoneSession.h"
#include "calibration/RoomCalibratorRecords.h"
#include "calibration/RunProgress.h"
#include "calibration/SubwooferAlignment.h"
#include "calibration/microphone/MicCalibration.h"
#include "calibration/microphone/MicPattern.h"
#include "calibration/microphone/MicRecorder.h"
#include "calibration/settings/CalibrationFailure.h"
#include "calibration/settings/CalibrationSettings.h"
#include "calibration/signal/SubAlign.h"
#include "calibration/signal/SweepCapture.h"
#include "platform/async/Continuation.h"
#include "platform/async/Job.h"
#include "platform/async/RunCounter.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Derived.h"
#include "platform/observe/Published.h"

namespace ambio {

class AudioSystem;
class SpeakerStore;

class RoomCalibrator final : public CalibratorSignals {
  Q_OBJECT

 public:
  using Settings = CalibrationSettings;
  using Capture = SweepCapture;
  using Failure = CalibrationFailure;
  using Phase = Calibration::Phase;
  using Stage = Calibration::Stage;
  using LevelChoice = Calibration::LevelChoice;
  using KnobAction = Calibration::KnobAction;
  using KnobAssist = Calibration::KnobAssist;
  using LevelResult = Calibration::LevelResult;
  using SpeakerResult = Calibration::SpeakerResult;
  using Probe = Calibration::Probe;
  using SubAlignTargets = SubwooferAlignment::Participants;

  // "macOS no permite usar el micrófono. … activa Tessaro Ambio."
  static const QString& micDenied();

  // `output` is the audio coordinator's engine; `savePluginStates` has the coordinator store
  // every loaded plug-in's state into its slot before a backup is taken.
  RoomCalibrator(OutputEngine& output, SpeakerStore& speakers, std::function<void()> savePluginStates,
                 platform::UserDefaults& defaults = platform::UserDefaults::standard(), QObject* parent = nullptr);
  // The calibration sheet's form: the shared coordinator's engine and plug-in states.
  RoomCalibrator(AudioSystem& audio, SpeakerStore& speakers,
                 platform::UserDefaults& defaults = platform::UserDefaults::standard(), QObject* parent = nullptr);
  ~RoomCalibrator() override;

  // ---- published state ----
  const Settings& settings() const { return *settings_; }
  const std::optional<MicCalibration>& micCal() const { return *micCal_; }
  const Phase& phase() const { return *progress_.phase; }
  const QString& status() const { return *progress_.status; }
  const std::optional<QString>& error() const { return *error_; }
  const std::optional<Probe>& probe() const { return *probe_; }
  bool busy() const { return *busy_; }
  int position() const { return *progress_.position; }
  const std::optional<Speaker>& current() const { return *progress_.current; }
  const std::set<Speaker>& done() const { return *progress_.done; }
  // The speakers of `done` whose measurement failed or was not heard: never shown as measured.
  const std::set<Speaker>& failed() const { return *progress_.failed; }
  // The message of the pass's last failed measurement.
  const std::optional<QString>& failure() const { return *progress_.failure; }
  const std::optional<std::vector<double>>& lastResponse() const { return *progress_.lastResponse; }
  // The speaker that played lastResponse.
  const std::optional<Speaker>& lastResponseSpeaker() const { return *progress_.lastResponseSpeaker; }
  const std::vector<SpeakerResult>& results() const { return *results_; }
  const std::optional<Speaker>& selected() const { return *selected_; }
  bool applied() const { return *applied_; }
  double micLevelDb() const { return *microphone_.levelDb(); }
  const std::optional<int>& countdown() const { return *progress_.countdown; }
  Stage stage() const { return *progress_.stage; }
  const std::vector<LevelResult>& levels() const { return *levelAssistant_.levels(); }
  bool levelsChecked() const { return *levelAssistant_.levelsChecked(); }
  const std::optional<QString>& notice() const { return *notice_; }
  const std::optional<KnobAssist>& assist() const { return *levelAssistant_.assist(); }
  const std::optional<SubAlign::Result>& subResult() const { return *subAlignment_.result(); }
  bool subUseAlt() const { return *subAlignment_.useAlt(); }
  const std::set<int>& donePositions() const { return *progress_.donePositions; }
  // Every analysed sweep of the current run, per speaker, in the order they were taken.
  const std::map<Speaker, std::vector<Capture>>& captures() const { return captures_; }
  // A backup of the current configuration exists; follows the store and every backup write.
  bool hasBackup() const { return *hasBackup_; }

  // The published values themselves, for views that subscribe or redraw on change.
  const platform::Published<Settings>& settingsPublished() const { return settings_; }
  const platform::Published<Phase>& phasePublished() const { return progress_.phase; }
  const platform::Published<QString>& statusPublished() const { return progress_.status; }
  const platform::Published<std::optional<QString>>& errorPublished() const { return error_; }
  const platform::Published<bool>& busyPublished() const { return busy_; }
  const platform::Published<double>& micLevelDbPublished() const { return microphone_.levelDb(); }
  const platform::Published<std::optional<int>>& countdownPublished() const { return progress_.countdown; }
  const platform::Published<bool>& hasBackupPublished() const { return hasBackup_; }
  // The speaker whose result the results step details.
  void setSelected(std::optional<Speaker> speaker) { selected_.set(speaker); }

  OutputEngine& output() const { return output_; }
  SpeakerStore& speakers() const { return speakers_; }

  // The parts, for the jobs that drive them, the tests that run their steps and the screenshot
  // harness's demo states. Views read the accessors above and call the operations below.
  RunProgress& progress() { return progress_; }
  MeasuringSteps& measuringSteps() { return steps_; }
  LevelAssistant& levelAssistant() { return levelAssistant_; }
  SubwooferAlignment& subAlignment() { return subAlignment_; }

  // ---- settings ----
  // Every write saves the settings; a new target curve is written into the configuration.
  void setSettings(Settings settings);
  template <class Edit>
  void editSettings(Edit&& edit) {
    Settings s = *settings_;
    edit(s);
    setSettings(std::move(s));
  }
  int countdownSeconds() const { return settings_->countdownSec.value_or(5); }
  void setCountdownSeconds(int seconds);
  bool lfePlus10() const { return !settings_->lfeOffsetDb || *settings_->lfeOffsetDb > 0; }
  void setLfePlus10(bool on);

  // ---- microphone ----
  std::vector<AudioDevice> inputDevices() const;
  // Reads the chosen file, copies it into the microphone calibration folder and keeps its path.
  void loadMicCalibration(const std::filesystem::path& file);
  void clearMicCalibration();
  static std::filesystem::path micCalFolder();
  const std::shared_ptr<MicRecorder>& recorder() const { return microphone_.recorder(); }

  // ---- views of the configuration ----
  std::vector<MicPattern::Point> micPoints() const;
  std::vector<Speaker> pluginsInUse() const;
  std::set<Speaker> noKnobSpeakers() const;
  // The speakers a pass measures, with their 1-based output channels, in layout order.
  std::vector<std::pair<Speaker, int>> targets() const;
  // The timing reference's channel: C, else L, else the first target that is not the LFE.
  std::optional<int> referenceChannel() const;
  // The same choice among the given speakers only (a run's: those the level pass heard).
  std::optional<int> referenceChannelAmong(const std::set<Speaker>& speakers) const;

  // ---- backups ----
  void restoreBackup();

  // ---- workflow ----
  void start();
  void cancel();
  void reset();
  void chooseLevels(LevelChoice choice);
  void confirmPosition();
  void finish();
  void startMeter();
  void stopMeter();
  void runProbe();

  // ---- levels (LevelAssistant) ----
  std::vector<LevelResult> knobCandidates() const { return levelAssistant_.knobCandidates(); }
  // Marks a speaker as having no volume control of its own (or not) and renews the advice.
  void setNoKnob(Speaker speaker, bool noKnob) { levelAssistant_.setNoKnob(speaker, noKnob); }
  // Writes the `ok` rows' trims into the configuration, after a backup; false, with nothing
  // backed up or written, when there is no configuration or no row is `ok`.
  bool applyLevels();
  // The command of the volume-control assistant's buttons.
  void setKnobAction(std::optional<KnobAction> action) { levelAssistant_.setKnobAction(action); }
  const std::optional<KnobAction>& knobAction() const { return levelAssistant_.knobAction(); }

  // ---- results (computed by CalibrationResults) ----
  // Writes every usable result into the configuration after a backup; once per result.
  void apply();

  // ---- subwoofer alignment (SubwooferAlignment) ----
  std::optional<SubAlignTargets> subAlignTargets() const { return SubwooferAlignment::participants(targets()); }
  void startSubAlignment();
  // Writes the subwoofer's delay and polarity, or the alternative, after a backup; once per result.
  void applySubAlignment();
  void setSubUseAlt(bool useAlt) { subAlignment_.setUseAlt(useAlt); }

 private:
  // Settings and backups.
  void applySaveRule(const Settings& before);
  std::optional<SpeakerConfig> backup(const QString& deviceUID) const;
  void saveBackup(const SpeakerConfig& config);
  void refreshHasBackup();
  void backupBeforeWriting();

  // Jobs.
  QCoro::Task<> calibrationRun(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> runPasses(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> probeRun(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> frequencyPass(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> subAlignRun(platform::JobToken token, platform::RunCounter::Run run, SubAlignTargets participants,
                            SpeakerConfig config);
  // The failure path of a job: finish, back to setup, the failure's sentence unless cancelled.
  void endRunOnError(platform::RunCounter::Run run, std::exception_ptr failure);

  OutputEngine& output_;
  std::function<void()> savePluginStates_;
  // The engine's own status, or the coordinator's, which also knows an output whose cycles stopped.
  std::function<bool()> outputRunning_;
  SpeakerStore& speakers_;
  platform::UserDefaults& defaults_;

  // The published fields join the batch in the order their signals go out: what a step is shown
  // by (the progress's phase and stage) before what it shows, the computed values last.
  platform::ChangeBatch changes_{this};
  RunProgress progress_{changes_};
  platform::Published<Settings> settings_{changes_, &RoomCalibrator::settingsChanged, Settings::load(defaults_)};
  platform::Published<std::optional<MicCalibration>> micCal_{changes_, &RoomCalibrator::micCalChanged};
  platform::Published<std::optional<QString>> error_{changes_, &RoomCalibrator::errorChanged};
  platform::Published<std::optional<QString>> notice_{changes_, &RoomCalibrator::noticeChanged};
  platform::Published<std::optional<Probe>> probe_{changes_, &RoomCalibrator::probeChanged};
  platform::Published<bool> busy_{changes_, &RoomCalibrator::busyChanged, false};
  platform::Published<std::vector<SpeakerResult>> results_{changes_, &RoomCalibrator::resultsChanged};
  platform::Published<std::optional<Speaker>> selected_{changes_, &RoomCalibrator::selectedChanged};
  platform::Published<bool> applied_{changes_, &RoomCalibrator::appliedChanged, false};
  MicrophoneSession microphone_{changes_, settings_, *this};
  MeasuringSteps steps_{output_, speakers_, settings_, micCal_, microphone_, progress_,
                        MeasuringSteps::Calibrator{[this] { finish(); }, [this] { stopMeter(); },
                                                   [this] { return outputRunning_(); }}};
  LevelAssistant levelAssistant_{changes_, steps_, *this};
  SubwooferAlignment subAlignment_{changes_, steps_, *this};
  platform::Published<bool> hasBackup_{changes_, &RoomCalibrator::hasBackupChanged, false};
  platform::Derived<std::vector<LevelResult>> knobCandidates_{changes_, &RoomCalibrator::knobCandidatesChanged,
                                                              [this] { return knobCandidates(); }};
  platform::Derived<std::optional<SubAlignTargets>> subAlignTargets_{
      changes_, &RoomCalibrator::subAlignTargetsChanged, [this] { return subAlignTargets(); }};

  platform::Job task_;
  platform::RunCounter runs_;
  platform::Continuation<LevelChoice> levelChoice_;
  std::map<Speaker, std::vector<Capture>> captures_;
};

}  // namespace ambio
