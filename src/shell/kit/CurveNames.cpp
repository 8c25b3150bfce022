/*
 * Turns a target curve into the Spanish texts shown to the user, through two switches that both
 * need a case for a newly added curve. The figures in the descriptions are plain text, so a change
 * to a curve's shape has to be copied here by hand.
 */
#include "shell/kit/CurveNames.h"

namespace ambio::CurveNames {

QString displayName(TargetCurve curve) {
  switch (curve) {
    case TargetCurve::flat: return QStringLiteral("Plana");
    case TargetCurve::studio: return QStringLiteral("Estudio");
    case TargetCurve::atmosMusic: return QStringLiteral("Música inmersiva");
    case TargetCurve::warm: return QStringLiteral("Cine en casa");
  }
  // Reached when the value matches no case; the caller gets a null string.
  return {};
}

QString description(TargetCurve curve) {
  switch (curve) {
    case TargetCurve::flat: return QStringLiteral("Respuesta neutra, referencia para mezclar.");
    case TargetCurve::studio:
      return QStringLiteral(
          "Plana con una caída suave de agudos (−2,5 dB a 20 kHz), más natural en la sala.");
    case TargetCurve::atmosMusic:
      return QStringLiteral(
          "Referencia para salas de mezcla de música inmersiva: +1 dB de 50 a 126 Hz, plana hasta "
          "1,6 kHz y caída suave hasta −7 dB a 20 kHz.");
    case TargetCurve::warm:
      return QStringLiteral("+4 dB de graves y agudos suavizados, para cine y escucha.");
  }
  return {};
}

}  // namespace ambio::CurveNames
