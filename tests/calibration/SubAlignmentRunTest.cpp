// The subwoofer alignment job in the simulated 5.1 room: the subwoofer and L, R, C play in one
// recording, and the proposal must follow where the subwoofer really is.
#include "RoomRunFixture.h"

namespace ambio::test {
namespace {

class SubAlignmentRun : public RoomRun {
 public:
  // The alignment of the room with the subwoofer `subDistanceM` away, and inverted or not.
  SubAlign::Result align(double subDistanceM, bool subInverted = false) {
    auto rig = roomRig();
    for (const Speaker front : {Speaker::L, Speaker::R, Speaker::C}) roomSpeaker(rig, front).distanceM += frontFartherM;
    roomSpeaker(rig, Speaker::LFE).distanceM = subDistanceM;
    roomSpeaker(rig, Speaker::LFE).invert = subInverted;
    installRoom(std::move(rig), "mic-usb", 1);
    calibrator->startSubAlignment();
    EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::sub);
    EXPECT_TRUE(pumpUntil(
        [&] {
          const auto kind = calibrator->phase().kind();
          return kind == Phase::Kind::subResults || (kind == Phase::Kind::setup && !calibrator->busy());
        },
        300, [&] { playTheUser(); }));
    EXPECT_FALSE(calibrator->error()) << calibrator->error().value_or(QString()).toStdString();
    EXPECT_EQ(calibrator->phase(), Phase::subResults());
    EXPECT_EQ(calibrator->done(), (std::set<Speaker>{Speaker::LFE, Speaker::L, Speaker::R, Speaker::C}));
    return calibrator->subResult().value_or(SubAlign::Result{});
  }

  double frontFartherM = 0;
};

TEST_F(SubAlignmentRun, TheProposedDelayFollowsTheSubwoofersDistance) {
  // Well in front of the others, the subwoofer arrives early and needs a delay.
  frontFartherM = 1.0;
  const double nearM = 0.5;
  const auto base = align(nearM);
  EXPECT_FALSE(base.alt);
  const double fartherMs = 2.0;
  const auto farther = align(nearM + fartherMs * kMetresPerMs);
  EXPECT_GT(farther.delayMs, 0) << "still early enough to be delayed";
  EXPECT_NEAR(base.delayMs - farther.delayMs, fartherMs, 0.2);
  EXPECT_EQ(farther.inverted, base.inverted);

  const auto inverted = align(nearM, true);
  EXPECT_NE(inverted.inverted, base.inverted);
  EXPECT_NEAR(inverted.delayMs, base.delayMs, 0.2);
}

TEST_F(SubAlignmentRun, ALateSubwooferGetsTheAlternativeAndApplyingItDelaysTheOthers) {
  const double lateMs = 30;
  const auto result = align(3.0 + lateMs * kMetresPerMs);
  ASSERT_TRUE(result.alt);
  EXPECT_EQ(result.alt->subDelayMs, 0);
  EXPECT_GT(result.alt->mainsDelayMs, 20);
  EXPECT_LE(result.alt->mainsDelayMs, 40);
  EXPECT_GT(result.alt->efficiency, result.after + 0.05);

  // The user picks the alternative: every other speaker moves, the subwoofer takes its settings.
  auto config = *store->config();
  config.settings[Speaker::L].delayMs = 47;
  config.settings[Speaker::Ls].delayMs = 2;
  store->setConfig(config);
  calibrator->setSubUseAlt(true);
  calibrator->applySubAlignment();
  EXPECT_TRUE(calibrator->applied());
  const auto& applied = store->config()->settings;
  EXPECT_DOUBLE_EQ(applied.at(Speaker::L).delayMs, 50) << "held at the delay limit";
  EXPECT_NEAR(applied.at(Speaker::Ls).delayMs, 2 + result.alt->mainsDelayMs, 1e-9);
  EXPECT_NEAR(applied.at(Speaker::R).delayMs, result.alt->mainsDelayMs, 1e-9);
  EXPECT_DOUBLE_EQ(applied.at(Speaker::LFE).delayMs, 0);
  EXPECT_EQ(applied.at(Speaker::LFE).invert, result.alt->inverted);
  EXPECT_EQ(applied.at(Speaker::L).channel, 1);

  // Applied once: a second apply would back up the aligned settings and leave nothing to undo.
  const int saves = pluginSaves;
  calibrator->applySubAlignment();
  EXPECT_EQ(pluginSaves, saves);
  EXPECT_DOUBLE_EQ(store->config()->settings.at(Speaker::R).delayMs, result.alt->mainsDelayMs);
  calibrator->restoreBackup();
  EXPECT_DOUBLE_EQ(store->config()->settings.at(Speaker::L).delayMs, 47);
  EXPECT_DOUBLE_EQ(store->config()->settings.at(Speaker::R).delayMs, 0);
}

}  // namespace
}  // namespace ambio::test
