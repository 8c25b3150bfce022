#pragma once
// The steps the calibrator's measuring jobs are made of: preparing the microphone and the
// output, waiting for the user to confirm a microphone point, the countdown before measuring,
// one sweep measurement, playing and recording a prepared measurement, and the sweep level
// search. The calibration run, the level assistant and the subwoofer alignment are built from
// them; the calibrator holds one and hands it to its parts.
//
// Main thread, inside a job: every wait suspends the job (the token names it), and a cancelled
// job stops at its next suspension point. The steps show their progress in RunProgress.
// Failures are CalibrationFailure sentences, or MicrophoneGone, which ends the job.
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "audio/engine/OutputEngine.h"
#include "audio/model/Speaker.h"
#include "calibration/AnalysisScratch.h"
#include "calibration/MicrophoneSession.h"
#include "calibration/RunProgress.h"
#include "calibration/microphone/MicCalibration.h"
#include "calibration/settings/CalibrationSettings.h"
#include "calibration/signal/SweepCapture.h"
#include "platform/async/Continuation.h"
#include "platform/async/Job.h"
#include "platform/observe/Published.h"

namespace ambio {

class SpeakerStore;

class MeasuringSteps {
 public:
  // What the calibrator decides for the steps: `finish` ends a job's measuring (the output's
  // measuring mode, the recorder, the busy flag); `stopMeter` stops the level meter, closing the
  // recorder unless a job owns it.
  struct Calibrator {
    std::function<void()> finish;
    std::function<void()> stopMeter;
    // Whether the output plays as the window shows it: started, and its cycles coming.
    std::function<bool()> outputRunning;
  };

  MeasuringSteps(OutputEngine& output, SpeakerStore& speakers,
                 const platform::Published<CalibrationSettings>& settings,
                 const platform::Published<std::optional<MicCalibration>>& micCal, MicrophoneSession& microphone,
                 RunProgress& progress, Calibrator calibrator)
      : output_(output),
        speakers_(speakers),
        settings_(settings),
        micCal_(micCal),
        microphone_(microphone),
        progress_(progress),
        calibrator_(std::move(calibrator)) {}
  MeasuringSteps(const MeasuringSteps&) = delete;
  MeasuringSteps& operator=(const MeasuringSteps&) = delete;

  // Checks the configuration, the output and the microphone, asks for access, sets the
  // microphone to 48000 Hz, opens it, waits for its first audio and enters measuring mode.
  QCoro::Task<> prepare(platform::JobToken token);
  // Shows the 1-based `point` and runs the meter until the user confirms it.
  QCoro::Task<> waitForPosition(platform::JobToken token, int point);
  // The user's confirmation of the point waited for; nothing when none is waited for.
  void confirmPosition() { positionConfirmed_.resume(); }
  // Ends a pending wait for a point with Cancelled.
  void cancelWait() { positionConfirmed_.fail(std::make_exception_ptr(platform::Cancelled{})); }
  // Begins a pass and counts down the set seconds (none when set below 1).
  QCoro::Task<> countdownToMeasure(platform::JobToken token);
  QCoro::Task<SweepCapture> measure(platform::JobToken token, int channel, bool lfe,
                                    std::optional<int> timingReference, double levelDb,
                                    std::optional<double> refLevelDb, double seconds);
  QCoro::Task<std::vector<float>> playAndRecord(platform::JobToken token,
                                                std::shared_ptr<OutputEngine::Measurement> measurement);
  static SweepCapture analyzeCapture(SweepAnalysis::Inputs inputs) { return SweepAnalysis::analyze(std::move(inputs)); }
  // The memory the measuring jobs' analyses reuse; it goes with these steps (the calibrator) or
  // with the last analysis still running.
  const std::shared_ptr<AnalysisScratch>& analysisScratch() const { return scratch_; }
  // Short sweeps at adapted levels until the microphone's peak and SNR are acceptable (at most
  // four); the level of the last one, in dBFS, with its capture.
  QCoro::Task<std::pair<double, SweepCapture>> autoRange(platform::JobToken token, Speaker speaker, int channel);

 private:
  OutputEngine& output_;
  SpeakerStore& speakers_;
  const platform::Published<CalibrationSettings>& settings_;
  const platform::Published<std::optional<MicCalibration>>& micCal_;
  MicrophoneSession& microphone_;
  RunProgress& progress_;
  Calibrator calibrator_;
  platform::Continuation<> positionConfirmed_;
  std::shared_ptr<AnalysisScratch> scratch_ = std::make_shared<AnalysisScratch>();
};

}  // namespace ambio
