#pragma once
// The measurement microphone while a calibration is open: at most one recorder on the chosen
// device and input, the level meter that reads its peak every 0.1 s, and what opening it for a
// measurement takes (the user's permission, the device at 48000 Hz, audio arriving). Who may
// close the recorder is the calibrator's decision: a running job owns it.
//
// Main thread only; the waits suspend the calling job and end with Cancelled when it is
// cancelled. Failures are CalibrationFailure sentences.
#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>
#include <optional>

#include "audio/devices/HAL.h"
#include "calibration/CalibratorSignals.h"
#include "calibration/microphone/MicRecorder.h"
#include "calibration/settings/CalibrationSettings.h"
#include "platform/async/Continuation.h"
#include "platform/async/Job.h"
#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Published.h"
#include "platform/time/ClockTimer.h"

namespace ambio {

class MicrophoneSession {
 public:
  // `settings` name the microphone's device and input; `context` is the object whose thread and
  // lifetime the meter and the permission's answer follow (the calibrator).
  MicrophoneSession(platform::ChangeBatch& changes, const platform::Published<CalibrationSettings>& settings,
                    QObject& context)
      : changes_(changes), settings_(settings), context_(context) {}
  MicrophoneSession(const MicrophoneSession&) = delete;
  MicrophoneSession& operator=(const MicrophoneSession&) = delete;

  const std::shared_ptr<MicRecorder>& recorder() const { return recorder_; }
  // The meter's reading in dBFS: −120 while it is off or hears nothing.
  const platform::Published<double>& levelDb() const { return levelDb_; }

  // The chosen microphone's device; none when none is chosen or it is not present.
  std::optional<platform::hw::ObjectID> device() const;

  // Opens a recorder for the meter when none is open, the microphone is present and access is
  // granted, and reads it; a meter that cannot start stays off without a message.
  void startMeter();
  // (Re)starts the 0.1 s readings on whatever recorder is open.
  void runMeter();
  // Stops the readings; the level reads −120. The recorder stays open.
  void stopMeter();
  void close();

  // Asks for access when the user has not decided yet; true when it is granted.
  QCoro::Task<bool> askPermission(platform::JobToken token);
  // Sets the device to 48000 Hz when it is not; fails with the refusal when it stays elsewhere.
  QCoro::Task<> ensureRate(platform::JobToken token, platform::hw::ObjectID device);
  // Closes the open recorder, then records `device`'s 0-based input `channel`. Throws
  // MicRecorder::Failure when the device will not start.
  void open(platform::hw::ObjectID device, int channel);
  // Waits up to 2 s for the recorder's first samples; false when none came.
  QCoro::Task<bool> waitForAudio(platform::JobToken token);

 private:
  platform::ChangeBatch& changes_;  // first: the field below joins it
  const platform::Published<CalibrationSettings>& settings_;
  QObject& context_;

  platform::Published<double> levelDb_{changes_, &CalibratorSignals::micLevelDbChanged, -120};
  std::shared_ptr<MicRecorder> recorder_;
  std::unique_ptr<platform::ClockTimer> meterTimer_;
  platform::Continuation<bool> permissionAnswer_;
};

}  // namespace ambio
