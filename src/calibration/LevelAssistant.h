#pragma once
// The level side of a calibration run: the level pass, which measures every speaker once and
// matches their levels into a table of trims; the check pass, which measures each usable row again
// with its trim; the volume-control assistant, which plays noise through each speaker that needs
// much cut while the user turns its amplifier down; and the trims it would write.
//
// Main thread, inside the calibrator's job: every wait suspends the job, and a cancelled job stops
// at its next suspension point. It measures with the calibrator's MeasuringSteps and shows its
// progress in the calibrator's RunProgress.
#include <QCoro/QCoroTask>
#include <optional>
#include <set>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/model/SpeakerConfig.h"
#include "calibration/CalibratorSignals.h"
#include "calibration/RoomCalibratorRecords.h"
#include "platform/async/Job.h"
#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Published.h"

namespace ambio {

class MeasuringSteps;
class RoomCalibrator;

class LevelAssistant {
 public:
  using LevelResult = Calibration::LevelResult;
  using KnobAssist = Calibration::KnobAssist;
  using KnobAction = Calibration::KnobAction;

  LevelAssistant(platform::ChangeBatch& changes, MeasuringSteps& steps, RoomCalibrator& calibrator)
      : changes_(changes), steps_(steps), calibrator_(calibrator) {}
  LevelAssistant(const LevelAssistant&) = delete;
  LevelAssistant& operator=(const LevelAssistant&) = delete;

  // The calibrator's published levels, levelsChecked and assist.
  const platform::Published<std::vector<LevelResult>>& levels() const { return levels_; }
  const platform::Published<bool>& levelsChecked() const { return levelsChecked_; }
  const platform::Published<std::optional<KnobAssist>>& assist() const { return assist_; }

  // `rows` with the trims, goals and advice of the level-matching rule over their usable rows.
  static std::vector<LevelResult> matched(std::vector<LevelResult> rows, double lfeOffsetDb,
                                          const std::set<Speaker>& noKnob);

  // Measures every target once and matches their levels into `levels`.
  QCoro::Task<> levelPass(platform::JobToken token);
  // The last level pass's last failure, when not one of its main speakers gave a measurement
  // (the microphone could not be synchronised, say); none when one did, or before a pass.
  const std::optional<QString>& mainsUnmeasured() const { return mainsUnmeasured_; }
  // Measures the `ok` rows again: each one's deviation from its goal with its trim.
  QCoro::Task<> checkLevels(platform::JobToken token);
  // The `ok` rows that need more than 6 dB of cut and have a volume control: LFE, C, the rest.
  std::vector<LevelResult> knobCandidates() const;
  // Marks a speaker as having no volume control of its own (or not) and renews the advice.
  void setNoKnob(Speaker speaker, bool noKnob);
  // Noise through one candidate at a time while the user turns its amplifier down.
  QCoro::Task<> knobAssistant(platform::JobToken token);
  // `config` with the `ok` rows' trims written into it.
  SpeakerConfig appliedTo(SpeakerConfig config) const;

  // The command of the assistant's buttons, read at its next poll.
  void setKnobAction(std::optional<KnobAction> action) { knobAction_ = action; }
  const std::optional<KnobAction>& knobAction() const { return knobAction_; }

  // A new run: no table yet.
  void clear();
  // A level table and assistant state from elsewhere, shown as the passes would show them (the
  // screenshot harness's demo states).
  void show(std::vector<LevelResult> rows, bool checked);
  void showAssist(std::optional<KnobAssist> assist) { assist_.set(std::move(assist)); }

 private:
  QCoro::Task<KnobAction> followKnob(platform::JobToken token, LevelResult candidate);
  double lfeOffsetDb() const;

  platform::ChangeBatch& changes_;  // first: the fields below join it
  MeasuringSteps& steps_;
  RoomCalibrator& calibrator_;

  platform::Published<std::vector<LevelResult>> levels_{changes_, &CalibratorSignals::levelsChanged};
  platform::Published<bool> levelsChecked_{changes_, &CalibratorSignals::levelsCheckedChanged, false};
  platform::Published<std::optional<KnobAssist>> assist_{changes_, &CalibratorSignals::assistChanged};
  std::optional<KnobAction> knobAction_;
  std::optional<QString> mainsUnmeasured_;
};

}  // namespace ambio
