// Calibrating again straight after applying a calibration, as a user does who checks the result
// or has moved the microphone: the applied chain (trims, delays, equaliser) must stay out of the
// measurement, so the second run finds the same room as the first.
#include <cmath>

#include "RoomRunFixture.h"
#include "calibration/signal/AutoEQ.h"

namespace ambio::test {
namespace {

class RepeatRun : public RoomRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(RepeatRun, ASecondRunAfterApplyingTheFirstFindsTheSameCalibration) {
  installRoom(roomRig(), GetParam(), 3);
  ASSERT_TRUE(runCalibration());
  ASSERT_EQ(calibrator->phase(), Phase::results()) << calibrator->error().value_or("").toStdString();
  const auto first = calibrator->results();
  calibrator->apply();
  ASSERT_TRUE(calibrator->applied());
  installChain();  // what the coordinator does with the stored configuration
  calibrator->reset();

  ASSERT_TRUE(runCalibration());
  ASSERT_EQ(calibrator->phase(), Phase::results()) << calibrator->error().value_or("").toStdString();
  const auto& second = calibrator->results();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    const auto& a = first[i];
    const auto& b = second[i];
    SCOPED_TRACE(a.speaker.rawValue().toStdString());
    ASSERT_EQ(b.speaker, a.speaker);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    ASSERT_TRUE(a.delayMs && b.delayMs);
    EXPECT_NEAR(*b.delayMs, *a.delayMs, 0.1);
    EXPECT_NEAR(b.trimDb, a.trimDb, 0.3);
    // The bands, by the correction they make: the same within the trims' tolerance everywhere.
    const auto curveA = AutoEQ::curve(a.bands);
    const auto curveB = AutoEQ::curve(b.bands);
    double worstDb = 0;
    for (std::size_t k = 0; k < curveA.size(); ++k) worstDb = std::max(worstDb, std::fabs(curveB[k] - curveA[k]));
    EXPECT_LE(worstDb, 0.3);
  }
}

INSTANTIATE_TEST_SUITE_P(Microphones, RepeatRun, ::testing::Values("iface", "mic-usb"), [](const auto& info) {
  return std::string(info.param) == "iface" ? "OnTheOutputDevice" : "OnASecondDevice";
});

}  // namespace
}  // namespace ambio::test
