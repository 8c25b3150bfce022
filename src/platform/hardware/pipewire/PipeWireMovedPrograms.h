#pragma once
// The programs that played into a capture sink when it was made anew after a suspend. The
// session manager moves them to the new sink, and PipeWire 0.3.65 now and then leaves one so
// moved stalled on a loaded machine: linked and "running", its stream never asking the program
// for data again (docs/pipewire.md). Moved once more, away to a sink with a clock of its own and
// back, it plays on; moved between the application's sinks, or back onto the one suspended, it
// did not. So each is moved once more as soon as it has reached the new sink: to a silent sink
// made for this (nothing reads it, so nothing is heard uncorrected), through the "default"
// metadata's target of its stream as `pactl move-sink-input` does; once it has played there for
// a moment its target is cleared, and it follows the default back to the new sink. A program
// that was not stalled is silent for a few hundred milliseconds.
//
// Every call on the loop thread or with the loop locked.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ambio::platform::hw::pipewire {

class PipeWireMetadata;

namespace movedprograms {

using Clock = std::chrono::steady_clock;

// Where a program's stream plays now.
enum class Where { intoNewSink, intoAwaySink, elsewhere, unlinked, gone };

// waiting: for the session manager to move it to the new sink; away: sent to the away sink.
enum class Phase { waiting, away, done };
enum class Write { none, sendAway, clearTarget };

struct Step {
  Phase phase;
  Write write = Write::none;
};

// How long a program is waited for on the new sink, kept on the away sink once there, and
// left there at most when it never arrives.
inline constexpr auto kWaitForMove = std::chrono::seconds(5);
inline constexpr auto kStayAway = std::chrono::milliseconds(200);
inline constexpr auto kAwayAtMost = std::chrono::seconds(2);

// The next step for one program. `since`: how long it has been in its phase; `there`: how long
// it has been linked into the away sink.
Step next(Phase phase, Where where, Clock::duration since, Clock::duration there);

}  // namespace movedprograms

class PipeWireMovedPrograms {
 public:
  using Where = movedprograms::Where;

  // The programs (stream node ids) to move once more, through the sink named `awaySink`.
  PipeWireMovedPrograms(std::string awaySink, const std::vector<std::uint32_t>& programs,
                        movedprograms::Clock::time_point now);

  // Moves each program on as `where` says it plays now; returns when to look again (nullopt:
  // no program left to move).
  std::optional<movedprograms::Clock::time_point> step(const std::map<std::uint32_t, Where>& where,
                                                       PipeWireMetadata& metadata,
                                                       movedprograms::Clock::time_point now);
  bool finished() const { return programs_.empty(); }
  // Clears the targets this has set (the application lets go of the sink).
  void release(PipeWireMetadata& metadata);

 private:
  struct Program {
    movedprograms::Phase phase = movedprograms::Phase::waiting;
    movedprograms::Clock::time_point phaseSince;
    std::optional<movedprograms::Clock::time_point> thereSince;  // linked into the away sink since
  };
  std::string awaySink_;
  std::map<std::uint32_t, Program> programs_;
};

}  // namespace ambio::platform::hw::pipewire
