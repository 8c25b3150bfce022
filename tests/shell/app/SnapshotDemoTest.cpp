// The screenshot mode's demo states put into a calibrator: the level table, the volume-control
// assistant and the subwoofer result, in the fields a real run fills.
#include <gtest/gtest.h>

#include "calibration/CalibratorFixture.h"
#include "shell/app/SnapshotDemo.h"

namespace ambio::test {
namespace {

const Speaker L = Speaker::L, C = Speaker::C, LFE = Speaker::LFE, Ls = Speaker::Ls;

// `n` is the size of the cut as shown to the user, without its sign: a trim of −40 dB is expected
// as softCut("40").
QString softCut(const char* n) {
  return QString::fromUtf8("Se atenúa ") + QString::fromUtf8(n) +
         QString::fromUtf8(" dB por software: si su amplificador tiene volumen, bájalo y ganarás resolución.");
}
// Expected only when the needed cut goes beyond −40 dB. A trim of exactly −40 that reaches its
// goal gets softCut instead, as L against LFE shows below.
const QString turnDown = QString::fromUtf8("Necesita más de −40 dB: baja el volumen de su amplificador y vuelve a medir.");

using Demo = CalibratorTest;

TEST_F(Demo, LevelTableRows) {
  // Mains from −20 to +20 dB: the goal is −20; the LFE's is −10.
  SnapshotDemo::previewLevels(*calibrator, {{L, 20}, {C, -20}, {LFE, 60}, {Ls, 0}}, true);
  struct Row {
    Speaker speaker;
    double sweepDb, goalDb, trimDb, checkDb;
    std::vector<QString> warnings;
  };
  // The trim is the goal minus the level passed in: L −20 − 20 = −40, C −20 − (−20) = 0, Ls −20 −
  // 0 = −20. LFE would need −10 − 60 = −70, stops at −40 and so gets the turn-down warning.
  const std::vector<Row> expected{
      {L, -30, -20, -40, 0.3, {softCut("40")}},
      {C, -6, -20, 0, 0.3, {}},  // −20 − (−30) = 10, limited to −6
      {LFE, -60, -10, -40, -0.1, {turnDown}},  // −70, limited to −60
      {Ls, -10, -20, -20, 0.1, {}},
  };
  const auto& rows = calibrator->levels();
  // Must stop the test on a mismatch, because the loop indexes `expected` with the row number.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].speaker.rawValue().toStdString());
    EXPECT_EQ(rows[i].speaker, expected[i].speaker);
    EXPECT_TRUE(rows[i].ok);
    EXPECT_EQ(rows[i].sweepDb, expected[i].sweepDb);
    EXPECT_EQ(rows[i].goalDb, expected[i].goalDb);
    EXPECT_EQ(rows[i].trimDb, expected[i].trimDb);
    EXPECT_EQ(rows[i].checkDb, std::optional<double>(expected[i].checkDb));
    EXPECT_EQ(rows[i].micPeakDb, -18);
    EXPECT_EQ(rows[i].snrDb, 52);
    EXPECT_EQ(rows[i].warnings(), expected[i].warnings);
  }
  EXPECT_TRUE(calibrator->levelsChecked());
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::levels());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::level);

  // A new preview replaces the whole table, so four rows become one. Passing false leaves checkDb
  // empty and takes back the checked state set by the first call.
  SnapshotDemo::previewLevels(*calibrator, {{LFE, -20}}, false);
  ASSERT_EQ(calibrator->levels().size(), 1u);
  EXPECT_EQ(calibrator->levels()[0].checkDb, std::nullopt);
  EXPECT_EQ(calibrator->levels()[0].trimDb, 0) << "only the LFE: the rule gives nothing";
  EXPECT_EQ(calibrator->levels()[0].goalDb, 0);
  EXPECT_FALSE(calibrator->levelsChecked());
}

TEST_F(Demo, AssistantAndSubwoofer) {
  SnapshotDemo::previewLevels(*calibrator, {{L, 20}, {C, -20}, {LFE, 60}, {Ls, 0}}, false);
  // The assistant has three candidates here, indexes 0 to 2, so 3 and −1 fall just outside either
  // end.
  SnapshotDemo::previewKnob(*calibrator, 3, 1);
  SnapshotDemo::previewKnob(*calibrator, -1, 1);
  EXPECT_EQ(calibrator->assist(), std::nullopt) << "an index beyond the candidates changes nothing";
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::levels());

  SnapshotDemo::previewKnob(*calibrator, 1, 3.5);
  // Candidates run from the highest level to the lowest: LFE 60, L 20, Ls 0. C is left out, since
  // its trim is 0. Index 1 picks L, whose −40 dB trim appears as 40, and 3.5 is the value passed
  // in.
  const RoomCalibrator::KnobAssist expected{{LFE, L, Ls}, 1, 40, 3.5, true};
  EXPECT_EQ(calibrator->assist(), std::optional(expected));
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::knobs());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::level);

  // The stage, the phase and the alternative flag change even when there is no result to show.
  SnapshotDemo::previewSub(*calibrator, std::nullopt, true);
  EXPECT_FALSE(calibrator->subResult());
  EXPECT_TRUE(calibrator->subUseAlt());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::sub);
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::subResults());
  SubAlign::Result result;
  result.delayMs = 2.5;
  SnapshotDemo::previewSub(*calibrator, result, false);
  ASSERT_TRUE(calibrator->subResult());
  EXPECT_EQ(calibrator->subResult()->delayMs, 2.5);
  EXPECT_FALSE(calibrator->subUseAlt());
}

}  // namespace
}  // namespace ambio::test
