/*
 * Judges from successive readings of the render cycle count whether the output still plays, and
 * words the result for the status display. observe() remembers the last count and when it first
 * appeared, so its answer depends on being called repeatedly with a clock that moves on. Its
 * verdict then goes to shownStats(), which asks stoppedSentence() for a reason and overrides the
 * engine's stats only when there is one.
 */
#include "audio/engine/OutputLiveness.h"

#include <algorithm>

#include "audio/render/RenderDSP.h"

namespace ambio {

OutputLiveness::Verdict OutputLiveness::observe(const Observation& seen) {
  if (!seen.running) {
    // Forgetting the count gives the next run a full wait of its own, even if it starts with the
    // same count.
    cycles_.reset();
    return Verdict::playing;
  }
  if (!cycles_ || *cycles_ != seen.cycles) {
    cycles_ = seen.cycles;
    since_ = seen.now;
    return Verdict::playing;
  }
  // A count first seen at 10.0 s still passes at 10.9 s and counts as stopped from 11.0 s.
  if (seen.now - since_ < kStillFor) return Verdict::playing;
  // Asked before insidePlugin, so the lasting verdict wins whatever that flag says.
  if (seen.heldForGood) return Verdict::pluginHoldsForGood;
  return seen.insidePlugin ? Verdict::pluginHolds : Verdict::deviceSilent;
}

std::optional<std::string> stoppedSentence(OutputLiveness::Verdict verdict, const std::optional<std::string>& plugin) {
  using Verdict = OutputLiveness::Verdict;
  const std::string named = plugin ? "El plugin «" + *plugin + "»" : std::string("Un plugin");
  switch (verdict) {
    case Verdict::playing: return std::nullopt;
    case Verdict::deviceSilent: return "La interfaz dejó de pedir audio";
    case Verdict::pluginHolds: return named + " no responde y la salida está detenida";
    case Verdict::pluginHoldsForGood:
      return (plugin ? "La salida se detuvo en el plugin «" + *plugin + "»" : std::string("La salida se detuvo en un plugin")) +
             "; reinicia la aplicación para recuperarla";
  }
  return std::nullopt;
}

OutputEngine::Stats shownStats(OutputEngine::Stats engine, OutputLiveness::Verdict verdict,
                               const std::optional<std::string>& plugin) {
  auto sentence = stoppedSentence(verdict, plugin);
  if (!sentence) return engine;
  engine.running = false;
  std::fill(engine.channelPeaksDb.begin(), engine.channelPeaksDb.end(), RenderDSP::kSilenceDb);
  engine.lastError = std::move(sentence);
  return engine;
}

}  // namespace ambio
