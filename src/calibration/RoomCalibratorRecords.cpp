/*
 * Puts a level row's notes into reading order and grades a microphone test, checking clipping
 * first, then weakness, then noise.
 */
#include "calibration/RoomCalibratorRecords.h"

namespace ambio::Calibration {

std::vector<QString> LevelResult::warnings() const {
  std::vector<QString> all = measurementWarnings;
  for (const auto& a : advice) all.push_back(a.text());
  return all;
}

Probe probeVerdict(double micPeakDb, double snrDb, double noiseDb) {
  // The fields' order differs from the parameters': noise precedes the ratio here, and swapped
  // doubles would still compile.
  Probe p{micPeakDb, noiseDb, snrDb, false, {}};
  if (micPeakDb > -1) {
    p.message = QString::fromUtf8("El micrófono satura. Baja su ganancia en la interfaz o el nivel del barrido.");
  } else if (micPeakDb < -45 || snrDb < 30) {
    // A peak of exactly -45 dB with a 30 dB ratio is not weak; it counts as acceptable.
    p.message = QString::fromUtf8("Señal débil. Sube la ganancia del micrófono o el nivel del barrido.");
  } else if (snrDb < 45) {
    p.ok = true;
    p.message = QString::fromUtf8("Aceptable. Con más ganancia de micrófono la medición será más limpia.");
  } else {
    p.ok = true;
    p.message = QString::fromUtf8("Nivel correcto.");
  }
  return p;
}

}  // namespace ambio::Calibration
