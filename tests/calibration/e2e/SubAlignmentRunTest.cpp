// The subwoofer alignment job in the simulated 5.1 room: the subwoofer and L, R, C play in one
// recording, and the proposal must follow where the subwoofer really is.
#include "RoomRunFixture.h"

namespace ambio::test {
namespace {

constexpr double kMetresPerMs = 0.343;

class SubAlignmentRun : public RoomRun {
 public:
  // The alignment of the room with the subwoofer `subDistanceM` away, and inverted or not.
  SubAlign::Result align(double subDistanceM, bool subInverted = false) {
    auto rig = roomRig();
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
};

TEST_F(SubAlignmentRun, TheProposedDelayFollowsTheSubwoofersDistance) {
  const auto base = align(1.2);
  EXPECT_FALSE(base.alt);
  const double closerMs = 2.0;
  const auto closer = align(1.2 - closerMs * kMetresPerMs);
  EXPECT_GT(base.delayMs, 0) << "a subwoofer that arrives early is delayed";
  EXPECT_NEAR(closer.delayMs - base.delayMs, closerMs, 0.2);
  EXPECT_EQ(closer.inverted, base.inverted);

  const auto inverted = align(1.2, true);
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
