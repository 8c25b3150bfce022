/*
 * Takes each program through waiting, away and done. next() decides from the phase, the place and
 * two durations alone; step() measures those, sends the metadata writes and forgets finished
 * programs. Time limits are only checked inside step(), so it has to be called again at the time
 * it returns.
 */
#include "platform/hardware/pipewire/PipeWireMovedPrograms.h"

#include "platform/hardware/pipewire/PipeWireMetadata.h"

#include <algorithm>

namespace ambio::platform::hw::pipewire {

namespace movedprograms {

Step next(Phase phase, Where where, Clock::duration since, Clock::duration there) {
  switch (phase) {
    case Phase::waiting:
      if (where == Where::gone || where == Where::elsewhere) return {Phase::done};
      // Tested before the time limit, so a program first seen here after 5 s is still sent away.
      if (where == Where::intoNewSink) return {Phase::away, Write::sendAway};
      return {since >= kWaitForMove ? Phase::done : Phase::waiting};
    case Phase::away:
      // Gone, or moved by someone else, whose target stands.
      if (where == Where::gone || where == Where::elsewhere) return {Phase::done};
      // A program that arrives 1.9 s after being sent away is called back at 2 s, after 100 ms
      // there instead of 200.
      if ((where == Where::intoAwaySink && there >= kStayAway) || since >= kAwayAtMost)
        return {Phase::done, Write::clearTarget};
      return {Phase::away};
    case Phase::done:
      break;
  }
  return {Phase::done};
}

}  // namespace movedprograms

using namespace movedprograms;

PipeWireMovedPrograms::PipeWireMovedPrograms(std::string awaySink, const std::vector<std::uint32_t>& programs,
                                             Clock::time_point now)
    : awaySink_(std::move(awaySink)) {
  for (const auto id : programs) programs_[id] = Program{Phase::waiting, now, std::nullopt};
}

std::optional<Clock::time_point> PipeWireMovedPrograms::step(const std::map<std::uint32_t, Where>& where,
                                                             PipeWireMetadata& metadata, Clock::time_point now) {
  std::optional<Clock::time_point> again;
  auto lookAgainAt = [&](Clock::time_point t) { again = again ? std::min(*again, t) : t; };
  for (auto it = programs_.begin(); it != programs_.end();) {
    auto& [id, p] = *it;
    const auto found = where.find(id);
    // An id missing from the map counts as gone and is dropped with no target cleared, so `where`
    // has to name each stream that still exists.
    const Where w = found == where.end() ? Where::gone : found->second;
    if (w != Where::intoAwaySink) p.thereSince.reset();
    else if (p.phase == Phase::away && !p.thereSince) p.thereSince = now;
    const Step s = next(p.phase, w, now - p.phaseSince, p.thereSince ? now - *p.thereSince : Clock::duration{});
    if (s.write == Write::sendAway) metadata.setTarget(id, awaySink_);
    if (s.write == Write::clearTarget) metadata.setTarget(id, std::nullopt);
    if (s.phase == Phase::done) {
      it = programs_.erase(it);
      continue;
    }
    if (s.phase != p.phase) {
      p.phase = s.phase;
      p.phaseSince = now;
    }
    // Sent away at 10 s and linked there at 10.3 s, a program has limits at 12 s and 10.5 s; the
    // earlier counts.
    lookAgainAt(p.phaseSince + (p.phase == Phase::waiting ? Clock::duration(kWaitForMove) : Clock::duration(kAwayAtMost)));
    if (p.thereSince) lookAgainAt(*p.thereSince + kStayAway);
    ++it;
  }
  return again;
}

void PipeWireMovedPrograms::release(PipeWireMetadata& metadata) {
  // A program still waiting has had no target set here, so there is none to clear.
  for (const auto& [id, p] : programs_)
    if (p.phase == Phase::away) metadata.setTarget(id, std::nullopt);
  programs_.clear();
}

}  // namespace ambio::platform::hw::pipewire
