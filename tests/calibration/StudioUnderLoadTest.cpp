// A whole 3-point calibration of the built-in studio (5.1 on the interface's first six outputs,
// the USB measurement microphone on its own drifting clock) finds the same delays, trims and
// bands on a machine whose every core is busy as on an idle one.
#include <optional>
#include <sstream>

#include "support/BusyCores.h"
#include "wizard/StudioRun.h"

namespace ambio::test {
namespace {

// What a calibration decides for one speaker, as the user gets it.
struct Decision {
  Speaker speaker;
  bool ok;
  double trimDb, delayMs;
  std::vector<std::tuple<int, double, double, double, bool>> bands;  // type, Hz, dB, Q, on
  friend bool operator==(const Decision&, const Decision&) = default;
};

std::string describe(const std::vector<Decision>& decisions) {
  std::ostringstream out;
  out.precision(17);
  for (const auto& d : decisions) {
    out << d.speaker.rawValue().toStdString() << (d.ok ? "" : " (not ok)") << ": trim " << d.trimDb << " dB, delay "
        << d.delayMs << " ms, bands";
    for (const auto& [type, hz, db, q, on] : d.bands) out << " [" << type << ' ' << hz << " Hz " << db << " dB Q " << q << (on ? "" : " off") << ']';
    out << '\n';
  }
  return out.str();
}

class StudioUnderLoad : public StudioRun {
 protected:
  std::vector<Decision> calibrate() {
    install(3, 0);
    calibrator->start();
    const bool ended = pumpUntil(
        [&] { return kindIs(Phase::Kind::results) || (kindIs(Phase::Kind::setup) && !calibrator->busy()); }, 600,
        [&] {
          if (kindIs(Phase::Kind::waitingForPosition)) calibrator->confirmPosition();
          if (kindIs(Phase::Kind::levels)) calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
        });
    EXPECT_TRUE(ended) << "the calibration did not end";
    EXPECT_TRUE(kindIs(Phase::Kind::results)) << calibrator->error().value_or(QString()).toStdString();
    std::vector<Decision> decisions;
    for (const auto& r : calibrator->results()) {
      Decision d{r.speaker, r.ok, r.trimDb, r.delayMs.value_or(-1), {}};  // -1: no delay measured
      for (const auto& b : r.bands) d.bands.emplace_back(static_cast<int>(b.type), b.freq, b.gainDb, b.q, b.enabled);
      decisions.push_back(std::move(d));
    }
    TearDown();
    return decisions;
  }
};

TEST_F(StudioUnderLoad, AThreePointCalibrationDecidesTheSameWithEveryCoreBusy) {
  const auto idle = calibrate();
  ASSERT_EQ(idle.size(), 6u);
  for (const auto& d : idle) EXPECT_TRUE(d.ok) << describe(idle);
  std::vector<Decision> loaded;
  {
    BusyCores busy;
    loaded = calibrate();
  }
  EXPECT_EQ(loaded, idle) << "idle:\n" << describe(idle) << "every core busy:\n" << describe(loaded);
}

}  // namespace
}  // namespace ambio::test
