/*
 * Decides which step chips the header shows and which one is lit.
 */
#include "wizard/WizardChips.h"

namespace ambio::WizardChips {

using Kind = Calibration::Phase::Kind;
using Calibration::Stage;

bool measuring(const Calibration::Phase& phase) {
  return phase.kind() == Kind::running || phase.kind() == Kind::waitingForPosition;
}

std::vector<Chip> chips(const Calibration::Phase& phase, Stage stage) {
  const Kind kind = phase.kind();
  // During setup the four steps stay, even if the stage is sub.
  if (stage == Stage::sub && kind != Kind::setup) return {{QStringLiteral("Alinear subwoofer"), true}};
  // The stage counts only while measuring: running in the frequency stage lights chip 3, while the
  // knobs phase lights chip 2 whatever the stage.
  const bool measures = measuring(phase);
  return {
      {QStringLiteral("1 Preparar"), kind == Kind::setup},
      {QStringLiteral("2 Nivel"), (measures && stage == Stage::level) || kind == Kind::levels || kind == Kind::knobs},
      {QStringLiteral("3 Frecuencia"), measures && stage == Stage::frequency},
      {QStringLiteral("4 Resultados"), kind == Kind::analyzing || kind == Kind::results},
  };
}

}  // namespace ambio::WizardChips
