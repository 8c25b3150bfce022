/*
 * Feeds pairs of peak level and signal-to-noise ratio to Calibration::probeVerdict and checks the
 * verdict, its message and the noise level handed back.
 */
#include <gtest/gtest.h>

#include "calibration/RoomCalibratorRecords.h"

namespace ambio {
namespace {

TEST(ProbeVerdict, FirstMatchingRowWins) {
  struct Case {
    double peakDb, snrDb;
    bool ok;
    const char* message;
  };
  // The rows sit close to the limits: a peak of -0.5 saturates but -1.0 does not, and -46 is weak
  // even with a ratio of 60, while -45 with 45 is correct.
  const Case cases[] = {
      {-0.5, 80, false, "El micrófono satura. Baja su ganancia en la interfaz o el nivel del barrido."},
      {-1.0, 20, false, "Señal débil. Sube la ganancia del micrófono o el nivel del barrido."},
      {-46, 60, false, "Señal débil. Sube la ganancia del micrófono o el nivel del barrido."},
      {-20, 29.9, false, "Señal débil. Sube la ganancia del micrófono o el nivel del barrido."},
      {-20, 40, true, "Aceptable. Con más ganancia de micrófono la medición será más limpia."},
      {-45, 45, true, "Nivel correcto."},
  };
  for (const auto& c : cases) {
    const auto probe = Calibration::probeVerdict(c.peakDb, c.snrDb, -70);
    EXPECT_EQ(probe.ok, c.ok) << c.peakDb << " " << c.snrDb;
    EXPECT_EQ(probe.message, QString::fromUtf8(c.message)) << c.peakDb << " " << c.snrDb;
    EXPECT_EQ(probe.noiseDb, -70);
  }
}

}  // namespace
}  // namespace ambio
