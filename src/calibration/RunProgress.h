#pragma once
// What a calibration shows while it works: the step (phase) and pass (stage), the one-line
// status, the microphone point, the speaker playing, which speakers of the pass are done or
// failed, the points done, the countdown and the last measured response. Every job of the
// calibrator (the run, its level side, the subwoofer alignment, the microphone test) writes it,
// through the operations below where a rule holds for all of them.
//
// Main thread only. Its fields are the calibrator's published fields of the same names; their
// signals go out with the calibrator's.
#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "audio/model/Speaker.h"
#include "calibration/CalibratorSignals.h"
#include "calibration/RoomCalibratorRecords.h"
#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Published.h"

namespace ambio {

class RunProgress {
 public:
  using Phase = Calibration::Phase;
  using Stage = Calibration::Stage;

  explicit RunProgress(platform::ChangeBatch& changes) : changes_(changes) {}
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  // A pass, or a point of the frequency pass, begins: nothing of it is done or failed yet.
  void beginPass();
  // A speaker of the pass is finished; with a message, its measurement failed.
  void markDone(Speaker speaker, std::optional<QString> failure = std::nullopt);
  // A microphone point is finished (1-based).
  void markPointDone(int point);
  // The speaker being measured, with the status line that says so.
  void measuring(Speaker speaker, QString status);
  void showResponse(Speaker speaker, std::vector<double> response);
  // A new run: nothing of the one before shows.
  void clear();

 private:
  platform::ChangeBatch& changes_;  // first: the fields below join it

 public:
  // Declared in the order their signals go out: what a step is shown by before what it shows.
  platform::Published<Phase> phase{changes_, &CalibratorSignals::phaseChanged, Phase::setup()};
  platform::Published<Stage> stage{changes_, &CalibratorSignals::stageChanged, Stage::level};
  platform::Published<QString> status{changes_, &CalibratorSignals::statusChanged};
  platform::Published<int> position{changes_, &CalibratorSignals::positionChanged, 1};
  platform::Published<std::optional<Speaker>> current{changes_, &CalibratorSignals::currentChanged};
  platform::Published<std::set<Speaker>> done{changes_, &CalibratorSignals::doneChanged};
  // The speakers of `done` whose measurement failed or was not heard.
  platform::Published<std::set<Speaker>> failed{changes_, &CalibratorSignals::failedChanged};
  // The message of the pass's last failed measurement.
  platform::Published<std::optional<QString>> failure{changes_, &CalibratorSignals::failureChanged};
  platform::Published<std::set<int>> donePositions{changes_, &CalibratorSignals::donePositionsChanged};
  platform::Published<std::optional<std::vector<double>>> lastResponse{changes_,
                                                                       &CalibratorSignals::lastResponseChanged};
  // The speaker that played lastResponse.
  platform::Published<std::optional<Speaker>> lastResponseSpeaker{changes_,
                                                                  &CalibratorSignals::lastResponseSpeakerChanged};
  platform::Published<std::optional<int>> countdown{changes_, &CalibratorSignals::countdownChanged};
};

}  // namespace ambio
