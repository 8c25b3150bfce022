// Which speakers take part in the subwoofer alignment, and when starting it does nothing.
#include "../CalibratorFixture.h"

namespace ambio::test {
namespace {

using Targets = std::vector<std::pair<Speaker, int>>;

// Each case stores a speaker configuration and asks the calibrator for its targets. With front
// speakers present the surrounds stay out; without them a single other speaker stands in, Ls but
// not Rs. Height speakers cannot stand in, so that case has no targets although it has a
// subwoofer.
TEST_F(CalibratorTest, SubwooferAlignmentParticipants) {
  struct Case {
    const char* name;
    SpeakerLayout layout;
    std::vector<std::pair<Speaker, int>> channels;
    // Empty when no alignment is possible; mains is then not compared.
    std::optional<std::pair<Speaker, int>> sub;
    Targets mains;
  };
  const Case cases[] = {
      {"5.1 with every channel", SpeakerLayout::s51,
       {{Speaker::L, 1}, {Speaker::R, 2}, {Speaker::C, 3}, {Speaker::LFE, 4}, {Speaker::Ls, 5}, {Speaker::Rs, 6}},
       std::pair<Speaker, int>{Speaker::LFE, 4}, {{Speaker::L, 1}, {Speaker::R, 2}, {Speaker::C, 3}}},
      {"no front speaker: the first other one", SpeakerLayout::s51,
       {{Speaker::LFE, 4}, {Speaker::Ls, 5}, {Speaker::Rs, 6}}, std::pair<Speaker, int>{Speaker::LFE, 4},
       {{Speaker::Ls, 5}}},
      {"only height speakers besides the subwoofer", SpeakerLayout::s514,
       {{Speaker::LFE, 4}, {Speaker::Ltf, 1}, {Speaker::Rtf, 2}}, std::nullopt, {}},
      {"no subwoofer channel", SpeakerLayout::s51, {{Speaker::L, 1}, {Speaker::R, 2}}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so no channel from the case before remains assigned.
    SpeakerConfig config;
    config.deviceUID = "iface";
    config.layout = c.layout;
    for (const auto& [speaker, channel] : c.channels) config.settings[speaker].channel = channel;
    store->setConfig(config);
    const auto targets = calibrator->subAlignTargets();
    // Must stop on a mismatch, because both targets and c.sub are dereferenced further down.
    ASSERT_EQ(targets.has_value(), c.sub.has_value()) << c.name;
    if (!targets) {
      calibrator->startSubAlignment();
      EXPECT_FALSE(calibrator->busy()) << c.name << ": starting does nothing";
      continue;
    }
    EXPECT_EQ(targets->sub, *c.sub) << c.name;
    EXPECT_EQ(targets->mains, c.mains) << c.name;
  }
}

// Follows one calibrator through the order of calls: applying too early, starting, starting again
// and cancelling.
TEST_F(CalibratorTest, AlignmentCannotStartTwiceNorApplyWithoutAResult) {
  calibrator->applySubAlignment();
  EXPECT_FALSE(calibrator->applied()) << "nothing to apply is no success";
  EXPECT_EQ(pluginSaves, 0) << "and takes no backup";

  calibrator->startSubAlignment();
  ASSERT_TRUE(calibrator->busy());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::sub);
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::running());
  // Lets the run reach its first waiting point, so that the second start meets a run under way.
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1); }));
  calibrator->startSubAlignment();
  EXPECT_TRUE(waitingAt(1)) << "a second start while busy does nothing";
  calibrator->cancel();
  EXPECT_FALSE(calibrator->busy());
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::setup());
  // Gives work still pending after the cancel a chance to run; an error it raised would show in
  // the next check.
  pumpFor(1);
  EXPECT_FALSE(calibrator->error());
}

}  // namespace
}  // namespace ambio::test
