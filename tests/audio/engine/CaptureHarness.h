#pragma once
// The engine started with system-audio capture on a virtual stereo interface that another
// program plays pink noise to; the test steps device cycles and the capture queue together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "audio/devices/HAL.h"
#include "audio/engine/ChainBuilder.h"
#include "audio/engine/OutputEngine.h"
#include "platform/hardware/AudioHardware.h"

namespace ambio::test {

inline constexpr const char* kInterface = "test-out";
inline constexpr int kCycleFrames = 512;

inline hw::Rig captureRig(hw::CapturePermission permission, bool playing = true) {
  hw::Rig rig = oneInterfaceRig(2, 48000, kCycleFrames, kInterface);
  hw::Rig::Source music;
  music.name = "Music";
  music.pid = 4242;
  music.device = kInterface;
  music.kind = hw::Rig::SourceKind::pinkNoise;
  music.levelDb = -12;
  music.channels = {1, 2};
  music.playing = playing;
  rig.sources.push_back(music);
  rig.capturePermission = permission;
  return rig;
}

class CaptureTest : public ::testing::Test {
 protected:
  void install(hw::CapturePermission permission, bool playing = true) {
    world_ = std::make_unique<ManualWorld>(captureRig(permission, playing));
    device_ = (*world_)->deviceID(kInterface);
    engine_ = std::make_unique<OutputEngine>();
  }
  void TearDown() override {
    engine_.reset();
    world_.reset();
  }
  // Starts with capture and lets the queued set-up run.
  void startCapture() {
    engine_->start(kInterface, true);
    settle();
  }
  void settle() { engine_->captureQueue().sync([] {}); }
  // Runs device cycles for `seconds` in steps of 50 ms, letting due watchdog checks run.
  void runSeconds(double seconds) {
    for (int step = 0; step < static_cast<int>(std::lround(seconds * 20)); ++step) {
      (*world_)->runFor(platform::Clock::fromMilliseconds(50));
      settle();
    }
  }
  OutputEngine::CaptureState::Kind state() const { return engine_->stats().capture.kind(); }
  std::string message() const { return engine_->stats().capture.message(); }
  hw::ObjectID captureDevice() {
    hw::ObjectID id = 0;
    engine_->captureQueue().sync([&] { id = engine_->captureDevice(); });
    return id;
  }
  std::vector<hw::ObjectID> taps() const {
    return HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropTapList));
  }

  // Host time of a device sample.
  static std::int64_t hostOf(hw::ObjectID device, double sampleTime) {
    hw::TimeStamp in, out;
    in.sampleTime = sampleTime;
    in.flags = hw::kTimeStampSampleTimeValid;
    out.flags = hw::kTimeStampHostTimeValid;
    EXPECT_EQ(hw::translateTime(device, in, out), hw::kNoError);
    return static_cast<std::int64_t>(out.hostTime);
  }

  // The output sample at which the tapped block starting at tap sample `tapFrom` comes out on
  // output channel `channel` scaled by `gain`, searched over `maxLag` frames; nullopt when none.
  std::optional<std::int64_t> findInOutput(hw::ObjectID tap, int channel, std::int64_t tapFrom, int frames,
                                           float gain, std::int64_t outFrom, int maxLag) {
    const auto in = (*world_)->recordedInput(tap, channel, tapFrom, frames);
    const auto out = (*world_)->playedOutput(device_, channel, outFrom, frames + maxLag);
    for (int lag = 0; lag < maxLag; ++lag) {
      bool same = std::any_of(in.begin(), in.end(), [](float v) { return v != 0.0f; });
      for (int i = 0; same && i < frames; ++i) same = std::abs(out[lag + i] - gain * in[i]) <= 1e-5f;
      if (same) return outFrom + lag;
    }
    return std::nullopt;
  }

  static std::int64_t nowSample(hw::ObjectID device) {
    hw::TimeStamp now;
    EXPECT_EQ(hw::getCurrentTime(device, now), hw::kNoError);
    return static_cast<std::int64_t>(now.sampleTime);
  }
  // Where the block of 2048 frames that the tap delivered half a second ago came out on the
  // same output channel: the output sample of its first frame, searched up to a quarter second on.
  std::optional<std::int64_t> findRecentBlock(hw::ObjectID tap, int channel, float gain) {
    const std::int64_t inFrom = nowSample(tap) - 24000;
    const std::int64_t outFrom = nowSample(device_) - 24000 - kCycleFrames;
    return findInOutput(tap, channel, inFrom, 2048, gain, outFrom, 12000);
  }

  std::unique_ptr<ManualWorld> world_;
  std::unique_ptr<OutputEngine> engine_;
  hw::ObjectID device_ = 0;
};

}  // namespace ambio::test
