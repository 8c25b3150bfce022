#pragma once
// The subwoofer alignment: the subwoofer and the front speakers each play the calibration sweep
// in turn within one recording, 201600 samples apart, and the summation analysis (SubAlign)
// proposes the subwoofer's delay and polarity, or delaying the other speakers instead. It holds
// the proposal and the user's choice between the two until they are applied.
//
// Main thread, inside the calibrator's job; it measures with the calibrator's MeasuringSteps and
// shows its progress in the calibrator's RunProgress.
#include <QCoro/QCoroTask>
#include <optional>
#include <utility>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/model/SpeakerConfig.h"
#include "calibration/CalibratorSignals.h"
#include "calibration/signal/SubAlign.h"
#include "platform/async/Job.h"
#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Published.h"

namespace ambio {

class MeasuringSteps;
class RoomCalibrator;

class SubwooferAlignment {
 public:
  // The speakers measured, with their 1-based output channels: the subwoofer and L, R and C
  // (without any of those, the first other speaker that is not a height speaker).
  struct Participants {
    std::pair<Speaker, int> sub;
    std::vector<std::pair<Speaker, int>> mains;
    friend bool operator==(const Participants&, const Participants&) = default;
  };
  // From the targets of a pass; none without a subwoofer or another speaker.
  static std::optional<Participants> participants(const std::vector<std::pair<Speaker, int>>& targets);

  SubwooferAlignment(platform::ChangeBatch& changes, MeasuringSteps& steps, RoomCalibrator& calibrator)
      : changes_(changes), steps_(steps), calibrator_(calibrator) {}
  SubwooferAlignment(const SubwooferAlignment&) = delete;
  SubwooferAlignment& operator=(const SubwooferAlignment&) = delete;

  // The calibrator's published subResult and subUseAlt.
  const platform::Published<std::optional<SubAlign::Result>>& result() const { return result_; }
  const platform::Published<bool>& useAlt() const { return useAlt_; }
  void setResult(std::optional<SubAlign::Result> result);
  void setUseAlt(bool useAlt) { useAlt_.set(useAlt); }

  // Prepares the microphone, waits for it at the listening position, finds each participant's
  // sweep level, records them together and analyses the recording in the background. `config`
  // is the configuration they play through, as it was when the alignment started.
  QCoro::Task<SubAlign::Result> measure(platform::JobToken token, Participants participants, SpeakerConfig config);

  // `config` with the subwoofer's delay and polarity of the result, or the alternative when it
  // is chosen; unchanged without a result.
  SpeakerConfig appliedTo(SpeakerConfig config) const;

 private:
  platform::ChangeBatch& changes_;  // first: the fields below join it
  MeasuringSteps& steps_;
  RoomCalibrator& calibrator_;

  platform::Published<std::optional<SubAlign::Result>> result_{changes_, &CalibratorSignals::subResultChanged};
  platform::Published<bool> useAlt_{changes_, &CalibratorSignals::subUseAltChanged, false};
};

}  // namespace ambio
