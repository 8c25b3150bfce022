/*
 * Computes the sheet's default name, its target curve and its explanatory sentences from the
 * choices passed in. Nothing is remembered between calls: the caller keeps the current name,
 * layout and curve, passes them in and stores what comes back.
 */
#include "shell/sheets/ProfileNaming.h"

#include <QStringList>

#include "shell/kit/CurveNames.h"

namespace ambio::ProfileNaming {

QString proposedName(SpeakerLayout layout) { return proposedPrefix + layout.rawValue(); }

QString nameAfterLayoutChange(const QString& name, SpeakerLayout layout) {
  // Going from 2.1 to 5.1 turns "Estudio 2.1" into "Estudio 5.1", while "Mi sala" comes back
  // untouched. The prefix includes its trailing space, so "Estudios" does not match.
  if (name.isEmpty() || name.startsWith(proposedPrefix)) return proposedName(layout);
  return name;
}

TargetCurve targetAfterStartChange(bool keepCalibration, TargetCurve target,
                                   std::optional<TargetCurve> currentTarget) {
  // Starting empty discards the curve picked so far. A copy prefers the configuration's curve, and
  // falls back to the one already picked.
  if (!keepCalibration) return TargetCurve::flat;
  return currentTarget.value_or(target);
}

QString activeName(const std::optional<QString>& name) { return name.value_or(noActiveName); }

QString explanation(const std::optional<QString>& active) {
  return QStringLiteral("Se guarda aparte: «") + activeName(active) +
         QStringLiteral("» no cambia. Puedes pasar de una a otra en cualquier momento desde el menú CALIBRACIÓN.");
}

QString copyChoice(const std::optional<QString>& active) {
  return QStringLiteral("Copia de «") + activeName(active) + u'»';
}

QString startDetail(bool keepCalibration) {
  return keepCalibration
             ? QStringLiteral("Copia niveles, retardos, EQ y plugins de la calibración actual.")
             : QStringLiteral("Mantiene la salida de cada altavoz, sin nivel, retardo ni EQ. Después pulsa «Calibrar sala».");
}

QString layoutHint(SpeakerLayout layout) {
  QStringList names;
  for (Speaker s : layout.speakers()) names << s.rawValue();
  return QStringLiteral("Altavoces: ") + names.join(QStringLiteral(", ")) +
         QStringLiteral(". Lo que no tenga altavoz en este formato se reparte entre ellos; el resto queda en silencio.");
}

QString curveDetail(TargetCurve curve) {
  return CurveNames::description(curve) + QStringLiteral(" La usará «Calibrar sala» con esta calibración.");
}

}  // namespace ambio::ProfileNaming
