#pragma once
// What the first-steps checklist shows, computed from a snapshot of the shared objects: which of
// the five set-up conditions hold, each step's title, detail and offered actions. Pure
// functions on values; SetupView gathers the facts and draws the steps.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/engine/OutputEngine.h"
#include "audio/model/SpeakerConfig.h"

namespace ambio::SetupChecklist {

using StereoPair = std::array<std::uint32_t, 2>;

// Everything the steps depend on, read at one moment.
struct Facts {
  std::optional<SpeakerConfig> config;
  // The listed device of the configuration's interface; none when unplugged.
  std::optional<AudioDevice> device;
  // The (L, R) output channels of the configuration, when both are assigned.
  std::optional<StereoPair> stereoTarget;
  // The interface's preferred stereo pair as read; none when unreadable (or not read).
  std::optional<StereoPair> devicePair;
  std::uint32_t defaultOutput = 0;
  OutputEngine::CaptureState capture;
  bool loginEnabled = false;
  std::optional<QString> loginError;
};

enum class Action { applyLayout, useAsSystemOutput, activate, openPrivacy, retry, loginSwitch };

struct Step {
  int number = 0;
  QString title;
  bool done = false;
  QString detail;
  std::vector<Action> actions;  // left to right
};

inline constexpr int stepCount = 5;

// The first listed device whose UID is the configuration's.
std::optional<AudioDevice> findDevice(const std::optional<SpeakerConfig>& config,
                                      const std::vector<AudioDevice>& devices);

// The interface's own layout already matches the configuration: stereo pair (when the
// configuration has one) and the channel label of every speaker's output channel.
bool layoutApplied(const Facts& facts);
// System audio passes through the calibration: processing is on and the capture waits or runs.
bool captureOK(const std::optional<SpeakerConfig>& config, const OutputEngine::CaptureState& capture);
QString captureDetail(const std::optional<SpeakerConfig>& config, const OutputEngine::CaptureState& capture);
bool isDefaultOutput(const Facts& facts);
// How many of the five conditions hold.
int doneCount(const Facts& facts);

// The five steps in order; the login step is numbered 7 with `extraSteps`.
std::vector<Step> steps(const Facts& facts, bool extraSteps);

// "<done> de <total> listos".
QString counterText(int done, int total);

}  // namespace ambio::SetupChecklist
