#pragma once
// The model object of one room calibration. The calibration sheet creates one each time it
// opens, observes its published state and calls its operations; the screenshot harness puts one
// into demo states.
//
// What lives where:
// - RoomCalibrator.cpp: construction, settings and their save rule, views of the configuration,
//   backups and restore;
// - RoomCalibratorMicrophone.cpp: the microphone's device, calibration files, meter and
//   preparation before measuring;
// - RoomCalibratorWorkflow.cpp: start, cancel, reset, finish, the waits for the user, the
//   countdown, the microphone test, the sweep measurement and the sweep level search;
// - RoomCalibratorLevel.cpp: the level pass, its check, the volume-control assistant and
//   applying the trims alone;
// - RoomCalibratorPreview.cpp: the demo states of the screenshot mode;
// - RoomCalibratorRun.cpp: the body of a calibration run;
// - RoomCalibratorApply.cpp: writing results into the configuration;
// - RoomCalibratorSubAlign.cpp: the subwoofer alignment job.
//
// Observing: every published field has an accessor and a change signal named after it. The
// signals are emitted together in a later turn of the main thread's event loop, once per field
// however often it was set in between, so a view never sees the calibrator half-way through a
// change (results published but the selection not yet, a run started but its state not yet
// cleared). The computed hasBackup, knobCandidates and subAlignTargets signal when their value
// changes, also when the store changes.
//
// Main thread only. Jobs run on the main thread in turns and suspend at every wait, sleep and
// measurement; each writes into the calibrator only while its run is current, so a cancelled
// job never touches a run started after it. Destroying the calibrator abandons its job and
// ends measuring mode.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/Speaker.h"
#include "audio/SpeakerConfig.h"
#include "calibration/CalibrationFailure.h"
#include "calibration/CalibrationSettings.h"
#include "calibration/MicCalibration.h"
#include "calibration/MicPattern.h"
#include "calibration/MicRecorder.h"
#include "calibration/RoomCalibratorRecords.h"
#include "calibration/SubAlign.h"
#include "calibration/SweepCapture.h"
#include "calibration/SweepMeasurement.h"
#include "platform/async/Continuation.h"
#include "platform/async/Job.h"
#include "platform/async/RunCounter.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Derived.h"
#include "platform/observe/Published.h"
#include "platform/time/ClockTimer.h"

namespace ambio {

class AudioSystem;
class SpeakerStore;

class RoomCalibrator final : public QObject {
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
  const Phase& phase() const { return *phase_; }
  const QString& status() const { return *status_; }
  const std::optional<QString>& error() const { return *error_; }
  const std::optional<Probe>& probe() const { return *probe_; }
  bool busy() const { return *busy_; }
  int position() const { return *position_; }
  const std::optional<Speaker>& current() const { return *current_; }
  const std::set<Speaker>& done() const { return *done_; }
  // The speakers of `done` whose measurement failed or was not heard: never shown as measured.
  const std::set<Speaker>& failed() const { return *failed_; }
  // The message of the pass's last failed measurement.
  const std::optional<QString>& failure() const { return *failure_; }
  const std::optional<std::vector<double>>& lastResponse() const { return *lastResponse_; }
  // The speaker that played lastResponse.
  const std::optional<Speaker>& lastResponseSpeaker() const { return *lastResponseSpeaker_; }
  const std::vector<SpeakerResult>& results() const { return *results_; }
  const std::optional<Speaker>& selected() const { return *selected_; }
  bool applied() const { return *applied_; }
  double micLevelDb() const { return *micLevelDb_; }
  const std::optional<int>& countdown() const { return *countdown_; }
  Stage stage() const { return *stage_; }
  const std::vector<LevelResult>& levels() const { return *levels_; }
  bool levelsChecked() const { return *levelsChecked_; }
  const std::optional<QString>& notice() const { return *notice_; }
  const std::optional<KnobAssist>& assist() const { return *assist_; }
  const std::optional<SubAlign::Result>& subResult() const { return *subResult_; }
  bool subUseAlt() const { return *subUseAlt_; }
  const std::set<int>& donePositions() const { return *donePositions_; }
  // Every analysed sweep of the current run, per speaker, in the order they were taken.
  const std::map<Speaker, std::vector<Capture>>& captures() const { return captures_; }
  // A backup of the current configuration exists; follows the store and every backup write.
  bool hasBackup() const { return *hasBackup_; }

  // The published values themselves, for views that subscribe or redraw on change.
  const platform::Published<Settings>& settingsPublished() const { return settings_; }
  const platform::Published<Phase>& phasePublished() const { return phase_; }
  const platform::Published<QString>& statusPublished() const { return status_; }
  const platform::Published<std::optional<QString>>& errorPublished() const { return error_; }
  const platform::Published<bool>& busyPublished() const { return busy_; }
  const platform::Published<double>& micLevelDbPublished() const { return micLevelDb_; }
  const platform::Published<std::optional<int>>& countdownPublished() const { return countdown_; }
  const platform::Published<bool>& hasBackupPublished() const { return hasBackup_; }
  // The speaker whose result the results step details.
  void setSelected(std::optional<Speaker> speaker) { selected_.set(speaker); }

  OutputEngine& output() const { return output_; }
  SpeakerStore& speakers() const { return speakers_; }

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

  // ---- views of the configuration ----
  std::vector<MicPattern::Point> micPoints() const;
  std::vector<Speaker> pluginsInUse() const;
  std::set<Speaker> noKnobSpeakers() const;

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
  // The command of the volume-control assistant's buttons.
  void setKnobAction(std::optional<KnobAction> action) { knobAction_ = action; }
  const std::optional<KnobAction>& knobAction() const { return knobAction_; }

  // ---- steps of a workflow job (the job's token names the job that waits) ----
  QCoro::Task<> prepare(platform::JobToken token);
  QCoro::Task<> waitForPosition(platform::JobToken token, int point);
  QCoro::Task<> countdownToMeasure(platform::JobToken token);
  QCoro::Task<Capture> measure(platform::JobToken token, int channel, bool lfe, std::optional<int> timingReference,
                               double levelDb, std::optional<double> refLevelDb, double seconds);
  QCoro::Task<std::vector<float>> playAndRecord(platform::JobToken token,
                                                std::shared_ptr<OutputEngine::Measurement> measurement);
  static Capture analyzeCapture(SweepAnalysis::Inputs inputs) { return SweepAnalysis::analyze(std::move(inputs)); }
  // Short sweeps at adapted levels until the microphone's peak and SNR are acceptable (at most
  // four); the level of the last one, in dBFS, with its capture.
  QCoro::Task<std::pair<double, Capture>> autoRange(platform::JobToken token, Speaker speaker, int channel);

  // ---- levels ----
  // Measures every target once and matches their levels into `levels`.
  QCoro::Task<> levelPass(platform::JobToken token);
  // Measures the `ok` rows again: each one's deviation from its goal with its trim.
  QCoro::Task<> checkLevels(platform::JobToken token);
  // The `ok` rows that need more than 6 dB of cut and have a volume control: LFE, C, the rest.
  std::vector<LevelResult> knobCandidates() const;
  // Marks a speaker as having no volume control of its own (or not) and renews the advice.
  void setNoKnob(Speaker speaker, bool noKnob);
  // Noise through one candidate at a time while the user turns its amplifier down.
  QCoro::Task<> knobAssistant(platform::JobToken token);
  // Writes the `ok` rows' trims into the configuration, after a backup.
  void applyLevels();

  // ---- demo states of the screenshot mode ----
  void previewLevels(const std::vector<std::pair<Speaker, double>>& sensitivities, bool checked);
  void previewKnob(int index, double liveExcessDb);
  void previewSub(std::optional<SubAlign::Result> result, bool useAlt);
  // The measuring screens: the fields a run publishes while it measures, set in the order
  // phase, position, current, done, donePositions, countdown, status, stage.
  struct MeasuringPreview {
    Phase phase;
    int position = 1;
    std::optional<Speaker> current;
    std::set<Speaker> done;
    std::set<int> donePositions;
    std::optional<int> countdown;
    QString status;
    Stage stage = Stage::frequency;
  };
  void previewMeasuring(const MeasuringPreview& state);

  // The speakers a pass measures, with their 1-based output channels, in layout order.
  std::vector<std::pair<Speaker, int>> targets() const;
  // The timing reference's channel: C, else L, else the first target that is not the LFE.
  std::optional<int> referenceChannel() const;

  const std::shared_ptr<MicRecorder>& recorder() const { return recorder_; }

  // ---- results (computed by CalibrationResults) ----
  // Writes every usable result into the configuration after a backup; once per result.
  void apply();

  // ---- subwoofer alignment ----
  struct SubAlignTargets {
    std::pair<Speaker, int> sub;
    std::vector<std::pair<Speaker, int>> mains;
    friend bool operator==(const SubAlignTargets&, const SubAlignTargets&) = default;
  };
  std::optional<SubAlignTargets> subAlignTargets() const;
  void startSubAlignment();
  // Writes the subwoofer's delay and polarity, or the alternative, after a backup; once per result.
  void applySubAlignment();
  void setSubUseAlt(bool useAlt) { subUseAlt_.set(useAlt); }

 signals:
  void settingsChanged();
  void micCalChanged();
  void phaseChanged();
  void statusChanged();
  void errorChanged();
  void probeChanged();
  void busyChanged();
  void positionChanged();
  void currentChanged();
  void doneChanged();
  void failedChanged();
  void failureChanged();
  void lastResponseChanged();
  void lastResponseSpeakerChanged();
  void resultsChanged();
  void selectedChanged();
  void appliedChanged();
  void micLevelDbChanged();
  void countdownChanged();
  void stageChanged();
  void levelsChanged();
  void levelsCheckedChanged();
  void noticeChanged();
  void assistChanged();
  void subResultChanged();
  void subUseAltChanged();
  void donePositionsChanged();
  void hasBackupChanged();
  void knobCandidatesChanged();
  void subAlignTargetsChanged();

 private:
  // Settings and backups.
  void applySaveRule(const Settings& before);
  std::optional<SpeakerConfig> backup(const QString& deviceUID) const;
  void saveBackup(const SpeakerConfig& config);
  void refreshHasBackup();
  void backupBeforeWriting();
  double lfeOffsetDb() const { return settings_->lfeOffset(); }
  QCoro::Task<KnobAction> followKnob(platform::JobToken token, LevelResult candidate);

  // A pass, or a point of the frequency pass, begins: nothing of it is done or failed yet.
  void beginPass();
  // A speaker of the pass is finished; with a message, its measurement failed.
  void markDone(Speaker speaker, std::optional<QString> failure = std::nullopt);
  void showResponse(Speaker speaker, std::vector<double> response);

  // Microphone.
  std::optional<hw::ObjectID> micDevice() const;
  void runMeterTimer();
  void closeRecorder();
  QCoro::Task<bool> askMicPermission(platform::JobToken token);
  QCoro::Task<> ensureMicRate(platform::JobToken token, hw::ObjectID device);

  // Jobs.
  QCoro::Task<> calibrationRun(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> runPasses(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> probeRun(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> frequencyPass(platform::JobToken token, platform::RunCounter::Run run);
  QCoro::Task<> subAlignRun(platform::JobToken token, platform::RunCounter::Run run, SubAlignTargets targets,
                            SpeakerConfig config);
  // The failure path of a job: finish, back to setup, the failure's sentence unless cancelled.
  void endRunOnError(platform::RunCounter::Run run, std::exception_ptr failure);

  OutputEngine& output_;
  std::function<void()> savePluginStates_;
  SpeakerStore& speakers_;
  platform::UserDefaults& defaults_;

  // The published fields, in the order their change signals go out: what a step is shown by
  // (phase, stage) before what it shows.
  platform::ChangeBatch changes_{this};
  platform::Published<Phase> phase_{changes_, &RoomCalibrator::phaseChanged, Phase::setup()};
  platform::Published<Stage> stage_{changes_, &RoomCalibrator::stageChanged, Stage::level};
  platform::Published<Settings> settings_{changes_, &RoomCalibrator::settingsChanged, Settings::load(defaults_)};
  platform::Published<std::optional<MicCalibration>> micCal_{changes_, &RoomCalibrator::micCalChanged};
  platform::Published<QString> status_{changes_, &RoomCalibrator::statusChanged};
  platform::Published<std::optional<QString>> error_{changes_, &RoomCalibrator::errorChanged};
  platform::Published<std::optional<QString>> notice_{changes_, &RoomCalibrator::noticeChanged};
  platform::Published<std::optional<Probe>> probe_{changes_, &RoomCalibrator::probeChanged};
  platform::Published<bool> busy_{changes_, &RoomCalibrator::busyChanged, false};
  platform::Published<int> position_{changes_, &RoomCalibrator::positionChanged, 1};
  platform::Published<std::optional<Speaker>> current_{changes_, &RoomCalibrator::currentChanged};
  platform::Published<std::set<Speaker>> done_{changes_, &RoomCalibrator::doneChanged};
  platform::Published<std::set<Speaker>> failed_{changes_, &RoomCalibrator::failedChanged};
  platform::Published<std::optional<QString>> failure_{changes_, &RoomCalibrator::failureChanged};
  platform::Published<std::set<int>> donePositions_{changes_, &RoomCalibrator::donePositionsChanged};
  platform::Published<std::optional<std::vector<double>>> lastResponse_{changes_,
                                                                        &RoomCalibrator::lastResponseChanged};
  platform::Published<std::optional<Speaker>> lastResponseSpeaker_{changes_,
                                                                   &RoomCalibrator::lastResponseSpeakerChanged};
  platform::Published<std::vector<SpeakerResult>> results_{changes_, &RoomCalibrator::resultsChanged};
  platform::Published<std::optional<Speaker>> selected_{changes_, &RoomCalibrator::selectedChanged};
  platform::Published<bool> applied_{changes_, &RoomCalibrator::appliedChanged, false};
  platform::Published<double> micLevelDb_{changes_, &RoomCalibrator::micLevelDbChanged, -120};
  platform::Published<std::optional<int>> countdown_{changes_, &RoomCalibrator::countdownChanged};
  platform::Published<std::vector<LevelResult>> levels_{changes_, &RoomCalibrator::levelsChanged};
  platform::Published<bool> levelsChecked_{changes_, &RoomCalibrator::levelsCheckedChanged, false};
  platform::Published<std::optional<KnobAssist>> assist_{changes_, &RoomCalibrator::assistChanged};
  platform::Published<std::optional<SubAlign::Result>> subResult_{changes_, &RoomCalibrator::subResultChanged};
  platform::Published<bool> subUseAlt_{changes_, &RoomCalibrator::subUseAltChanged, false};
  platform::Published<bool> hasBackup_{changes_, &RoomCalibrator::hasBackupChanged, false};
  // Computed: they signal when their value changes, also when the store changes.
  platform::Derived<std::vector<LevelResult>> knobCandidates_{changes_, &RoomCalibrator::knobCandidatesChanged,
                                                              [this] { return knobCandidates(); }};
  platform::Derived<std::optional<SubAlignTargets>> subAlignTargets_{
      changes_, &RoomCalibrator::subAlignTargetsChanged, [this] { return subAlignTargets(); }};

  std::optional<KnobAction> knobAction_;
  std::shared_ptr<MicRecorder> recorder_;
  platform::Job task_;
  platform::RunCounter runs_;
  platform::Continuation<> continuation_;
  platform::Continuation<LevelChoice> levelChoice_;
  platform::Continuation<bool> permissionAnswer_;
  std::map<Speaker, std::vector<Capture>> captures_;
  std::unique_ptr<platform::ClockTimer> meterTimer_;
};

}  // namespace ambio
