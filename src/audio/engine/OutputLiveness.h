#pragma once
// Whether the output's cycles still come. The engine says "running" from the moment its device
// started, but only the device's cycles make sound: an audio server that stopped running the
// graph, a device that stopped calling, or a cycle held inside a plug-in leave it "running" with
// the last peaks it measured. The coordinator's status tick feeds the engine's count of render
// cycles to observe(); a count that stands still for about a second while the output runs is a
// stopped output, shown as one (not running, the meters at silence, a sentence saying why) until
// the cycles come again. Time is the system Clock's, on which the virtual devices run too.
//
// Pure decisions: no engine, no thread, no Qt.
#include <cstdint>
#include <optional>
#include <string>

#include "audio/engine/OutputEngine.h"
#include "platform/time/Clock.h"

namespace ambio {

class OutputLiveness {
 public:
  // How long the cycles may stand still before the output counts as stopped: many device
  // cycles (at most 8192 frames, 0.17 s), short enough to say so before a user wonders.
  static constexpr platform::Clock::HostNs kStillFor = platform::Clock::fromSeconds(1.0);

  enum class Verdict {
    playing,           // cycles come (or the output is not running, which the engine says itself)
    deviceSilent,      // the device stopped calling
    pluginHolds,       // the cycle is inside a plug-in's call that does not come back
    pluginHoldsForGood,  // ... and the device could not go on without it (a restart brings it back)
  };

  struct Observation {
    bool running = false;            // the engine's own word
    std::uint64_t cycles = 0;        // render cycles begun so far
    bool insidePlugin = false;       // the render cycle is inside a plug-in's call now
    bool heldForGood = false;        // a cycle was abandoned and no fresh thread took over
    platform::Clock::HostNs now = 0;
  };

  Verdict observe(const Observation& seen);

 private:
  std::optional<std::uint64_t> cycles_;  // the count last seen while running
  platform::Clock::HostNs since_ = 0;    // when it was first seen
};

// The status the window and the status file show: the engine's own, or, for a stopped output,
// the same marked not running, every meter at silence and the reason as its error sentence.
// `plugin` names the plug-in holding the cycle, when known.
OutputEngine::Stats shownStats(OutputEngine::Stats engine, OutputLiveness::Verdict verdict,
                               const std::optional<std::string>& plugin);

// The sentence of a stopped output, none while it plays.
std::optional<std::string> stoppedSentence(OutputLiveness::Verdict verdict, const std::optional<std::string>& plugin);

}  // namespace ambio
