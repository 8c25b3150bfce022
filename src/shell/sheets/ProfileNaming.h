#pragma once
// The rules and texts of the calibration name sheet: how the proposed name follows the chosen
// layout, how the starting point sets the target curve, and the sentences that explain each
// choice. Pure; any thread. (A typed name is trimmed by the store's rule, ProfileName::trimmed.)
#include <QString>
#include <optional>

#include "audio/eq/TargetCurve.h"
#include "audio/model/SpeakerLayout.h"

namespace ambio::ProfileNaming {

inline const QString proposedPrefix = QStringLiteral("Estudio ");
inline const QString noActiveName = QStringLiteral("la actual");

// The name that proposes a layout: "Estudio 5.1.4".
QString proposedName(SpeakerLayout layout);
// After the layout changes: an empty name or one still proposing a layout ("Estudio …")
// follows the new layout; a name the user wrote stays.
QString nameAfterLayoutChange(const QString& name, SpeakerLayout layout);
// After the starting point changes: a copy takes the current configuration's curve when it has
// one (else keeps `target`); starting empty goes back to flat.
TargetCurve targetAfterStartChange(bool keepCalibration, TargetCurve target,
                                   std::optional<TargetCurve> currentTarget);

// The active calibration's name, or "la actual".
QString activeName(const std::optional<QString>& name);
QString explanation(const std::optional<QString>& active);
QString copyChoice(const std::optional<QString>& active);
QString startDetail(bool keepCalibration);
// "Altavoces: L, R, LFE. …"
QString layoutHint(SpeakerLayout layout);
QString curveDetail(TargetCurve curve);

}  // namespace ambio::ProfileNaming
