/*
 * Holds the single recorder that the level meter and the measuring jobs share. For a measurement
 * the order is permission, sample rate, open(), then waitForAudio(), which needs the recorder that
 * open() left. The meter is a separate timer reading whatever recorder is present, so it can stop
 * while recording goes on.
 */
#include "calibration/MicrophoneSession.h"

#include <QPointer>
#include <cmath>

#include "calibration/settings/CalibrationFailure.h"
#include "calibration/settings/CalibrationText.h"
#include "platform/async/Sleep.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/math/Decibel.h"

namespace ambio {

namespace hw = platform::hw;
using platform::Clock;

namespace {

constexpr double kRateHz = 48000;

}  // namespace

std::optional<hw::ObjectID> MicrophoneSession::device() const {
  return settings_->micUID ? HAL::deviceWithUID(*settings_->micUID) : std::nullopt;
}

// ---- the meter ----

void MicrophoneSession::startMeter() {
  if (recorder_) return;
  const auto found = device();
  if (!found) return;
  if (hw::micAuthorizationStatus() != hw::MicAuthorization::authorized) return;
  // Input 1 becomes index 0. A setting of 0 also gives 0, since the recorder's capture ignores a
  // negative channel.
  auto recorder = std::make_shared<MicRecorder>(*found, std::max(settings_->micChannel - 1, 0));
  try {
    recorder->start();
  } catch (const MicRecorder::Failure&) {
    return;  // a meter that cannot start stays off without a message
  }
  // Kept only once it has started, so a failed start leaves no recorder behind and a later call
  // can try again.
  recorder_ = std::move(recorder);
  runMeter();
}

void MicrophoneSession::runMeter() {
  // Replacing the timer destroys the previous one, so repeated calls never leave two timers
  // reading the peak.
  meterTimer_ = std::make_unique<platform::ClockTimer>(&context_);
  QObject::connect(meterTimer_.get(), &platform::ClockTimer::timeout, &context_, [this] {
    if (!recorder_) return;
    const float peak = recorder_->takePeak();
    levelDb_.set(Decibel::fromGain(peak, -120.0));
  });
  meterTimer_->start(Clock::fromMilliseconds(100));
}

void MicrophoneSession::stopMeter() {
  meterTimer_.reset();
  levelDb_.set(-120);
}

void MicrophoneSession::close() {
  if (!recorder_) return;
  recorder_->close();
  recorder_.reset();
}

// ---- opening the microphone to measure ----

QCoro::Task<bool> MicrophoneSession::askPermission(platform::JobToken token) {
  switch (hw::micAuthorizationStatus()) {
    case hw::MicAuthorization::authorized:
      co_return true;
    case hw::MicAuthorization::notDetermined:
      break;
    default:
      co_return false;
  }
  auto answer = permissionAnswer_.wait(token);
  // The answer may come after the calibrator (and this session with it) is gone.
  QPointer<QObject> context(&context_);
  hw::requestMicAccess([this, context](bool granted) {
    // The context is tested inside the posted block, right before `this` is used, because the
    // calibrator can also go away between the posting and its run.
    platform::postToMain(context.data(), [this, context, granted] {
      if (context) permissionAnswer_.resume(granted);
    });
  });
  const bool granted = co_await answer;
  co_return granted;
}

QCoro::Task<> MicrophoneSession::ensureRate(platform::JobToken token, hw::ObjectID device) {
  const auto rate = HAL::nominalSampleRate(device);
  // A rate within 1 Hz counts as right, so 48000.4 is left alone and 44100 is changed.
  if (rate && std::fabs(*rate - kRateHz) <= 1) co_return;
  const double wanted = kRateHz;
  hw::setPropertyData(device, HAL::address(hw::kPropNominalSampleRate), 0, nullptr, sizeof wanted, &wanted);
  co_await platform::sleepFor(token, Clock::fromMilliseconds(500));
  // The rate read back after the pause decides, not the request itself; a rate that cannot be read
  // counts as a refusal too.
  const auto now = HAL::nominalSampleRate(device);
  if (now && std::fabs(*now - kRateHz) < 1) co_return;
  throw CalibrationFailure(micRateRefusal(now));
}

void MicrophoneSession::open(hw::ObjectID device, int channel) {
  // One I/O procedure per recorder: the old one stops before the new one opens.
  close();
  auto recorder = std::make_shared<MicRecorder>(device, channel);
  recorder->start();
  recorder_ = recorder;
}

QCoro::Task<bool> MicrophoneSession::waitForAudio(platform::JobToken token) {
  // This copy keeps the recorder alive if close() drops the session's own during a sleep.
  const auto recorder = recorder_;
  for (int sleeps = 0; recorder->stamps().written < 0; ++sleeps) {
    // Gives up after 40 sleeps of 50 ms, having looked once more after the last.
    if (sleeps == 40) co_return false;
    co_await platform::sleepFor(token, Clock::fromMilliseconds(50));
  }
  co_return true;
}

}  // namespace ambio
