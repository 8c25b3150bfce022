#pragma once
// The target curves as the interface names them: a short display name for menus and pickers,
// and one sentence that says what the curve does. Pure; any thread.
#include <QString>

#include "audio/eq/TargetCurve.h"

namespace ambio::CurveNames {

// "Plana", "Estudio", "Música inmersiva", "Cine en casa".
QString displayName(TargetCurve curve);
QString description(TargetCurve curve);

}  // namespace ambio::CurveNames
