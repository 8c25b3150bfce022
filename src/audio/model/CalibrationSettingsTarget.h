#pragma once
// The target curve of the calibration settings, as the speaker store reads it. The calibration
// engine owns the settings record and its decoder; the store may not depend on the engine, so it
// reads the stored record here by the same rules: a record the engine would reject as a whole
// (a required field missing, a value of the wrong kind, an unknown curve, not JSON) has no
// target either. Both sides must keep these rules in step.
#include <QByteArray>
#include <QString>
#include <optional>

#include "audio/eq/TargetCurve.h"

namespace ambio::CalibrationSettingsTarget {

// User-defaults key of the stored settings record (JSON bytes).
inline const QString key = QStringLiteral("calibration.settings.v1");

// The record's `target`, or none when the bytes are not a whole settings record.
std::optional<TargetCurve> decode(const QByteArray& stored);

}  // namespace ambio::CalibrationSettingsTarget
