// The position and running steps on a run in the studio: what they show at each moment, Return
// on the position step, the countdown over the last response, and pictures of each.
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "StepPicture.h"
#include "StudioRun.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/CalibrationRoomMap.h"
#include "wizard/charts/ResponseChart.h"
#include "wizard/steps/MeasuringRules.h"
#include "wizard/steps/PositionStep.h"
#include "wizard/steps/RunningStep.h"
#include "wizard/widgets/RoundedBox.h"

namespace ambio::test {
namespace {

// One run carries the whole test, so the blocks depend on their order: point 1 is confirmed, the
// countdown passes, the level pass ends, and the run reaches point 2. After pumping up to a
// moment, deliver() is called before a view that watches the engine is read, since its signals lag
// a turn behind the change.
TEST_F(StudioRun, PositionAndRunningStepsFollowARun) {
  install(5, 2);
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return phaseIs(Phase::waitingForPosition(1)); }));
  deliver();

  auto position = std::make_unique<PositionStep>(*calibrator, *store, 1);
  position->resize(kPhaseArea);
  position->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(position.get()));
  EXPECT_EQ(position->stageLine(), QString::fromUtf8("FASE 1 · IGUALAR NIVELES"));
  EXPECT_EQ(position->heading(), QString::fromUtf8("En tu posición de escucha"));
  EXPECT_EQ(position->heightLine(), QString::fromUtf8("A la altura de los oídos"));
  EXPECT_EQ(position->measureButton()->text(), "Empezar a medir");
  EXPECT_EQ(position->stepTexts().size(), 5);
  // The 2 is the countdownSec handed to install(), so the text follows the settings and is not
  // fixed.
  EXPECT_TRUE(position->stepTexts().back().contains(" 2 s "));
  EXPECT_EQ(position->pointsMeasured(), "0 de 5 puntos medidos");

  // Return presses the button; the engine resumes a turn later, so the page outlives the click.
  int clicks = 0;
  // The lambda holds clicks by reference and has no context object; the connection ends with the
  // button when position is reset below.
  QObject::connect(position->measureButton(), &QPushButton::clicked, [&] { ++clicks; });
  // The key goes to the page and not to the button, so this proves that the page itself turns
  // Return into a click.
  QTest::keyClick(position.get(), Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(phaseIs(Phase::waitingForPosition(1))) << "the resumption is posted";
  // The hardware has to be stepped for the posted call to run; ten real seconds is the limit here
  // instead of the default 240.
  EXPECT_TRUE(pumpUntil([&] { return phaseIs(Phase::running()); }, 10));
  position.reset();

  RunningStep running(*calibrator, *store);
  running.resize(kPhaseArea);
  running.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&running));
  // Time stands still once pumping stops, because the clock is manual, so the countdown compared
  // below is the one the view was told about.
  ASSERT_TRUE(pumpUntil([&] { return calibrator->countdown().has_value(); }));
  deliver();
  EXPECT_TRUE(running.countdownShown());
  EXPECT_FALSE(running.spinnerShown()) << "the countdown replaces the spinner";
  EXPECT_EQ(running.countdownText(), QString::number(*calibrator->countdown()));
  // 5.1 has six speakers and each gets a chip.
  EXPECT_EQ(running.chipCount(), 6);
  EXPECT_TRUE(running.roomMapShown());
  render(running, QStringLiteral("wizard-running-countdown.png"));

  // Both conditions are needed: current() is dereferenced below, and during the countdown the
  // spinner would still be hidden.
  ASSERT_TRUE(pumpUntil([&] { return !calibrator->countdown() && calibrator->current(); }));
  deliver();
  EXPECT_FALSE(running.countdownShown());
  EXPECT_TRUE(running.spinnerShown());
  EXPECT_EQ(running.chipSymbol(*calibrator->current()), "waveform");
  EXPECT_EQ(running.chipBox(*calibrator->current())->fill(), Theme::withOpacity(Theme::accent, 0.14));

  // Through the level pass into the frequency pass at point 1.
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::levels); }));
  // The run stays in the levels phase until the user decides; without this call the wait below
  // would time out.
  calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
  // Two finished speakers give the percentage and the checkmarks something to show; lastResponse()
  // and current() must exist because the chart and the chips are read from them.
  ASSERT_TRUE(pumpUntil([&] {
    return calibrator->stage() == RoomCalibrator::Stage::frequency && calibrator->done().size() >= 2 &&
           calibrator->lastResponse() && calibrator->current();
  }));
  deliver();
  const std::size_t done = calibrator->done().size();
  // The total is 5 points × 6 speakers = 30 measurements. At point 1 the finished speakers are the
  // whole progress, so two of them make 2/30.
  EXPECT_EQ(running.percentText(), MeasuringRules::percentText(double(done) / 30));
  for (const Speaker s : calibrator->done()) EXPECT_EQ(running.chipSymbol(s), "checkmark.circle.fill");
  ASSERT_EQ(running.chart()->series().size(), 1u);
  // The chart gets the response as the engine holds it; the exact comparison would catch any
  // scaling on the way.
  EXPECT_EQ(running.chart()->series()[0].values, *calibrator->lastResponse());
  EXPECT_EQ(running.statusText(), calibrator->status());
  render(running, QStringLiteral("wizard-running-mid-pass.png"));

  ASSERT_TRUE(pumpUntil([&] { return phaseIs(Phase::waitingForPosition(2)); }));
  deliver();
  PositionStep second(*calibrator, *store, 2);
  second.resize(kPhaseArea);
  second.show();
  deliver();
  EXPECT_EQ(second.stageLine(), "PUNTO 2 DE 5");
  EXPECT_EQ(second.measureButton()->text(), "Medir este punto");
  // Point 2 has one instruction fewer than the five of point 1, and its stage line counts points
  // instead of naming the phase.
  EXPECT_EQ(second.stepTexts().size(), 4);
  EXPECT_EQ(second.pointsMeasured(), "1 de 5 puntos medidos");
  render(second, QStringLiteral("wizard-position-point-2.png"));
  // Cancelling here ends the run while both steps are still alive, since the locals are destroyed
  // after this call.
  calibrator->cancel();
}

// The engine is installed without a speaker configuration and never started, so the running step
// has to cope with an absent layout, no current speaker and no progress, and show its resting
// texts.
TEST_F(StudioRun, WithoutAConfigurationThereIsNoMapAndNoChip) {
  install(1, 0, false);
  RunningStep running(*calibrator, *store);
  running.resize(kPhaseArea);
  deliver();
  EXPECT_FALSE(running.roomMapShown());
  EXPECT_EQ(running.chipCount(), 0);
  EXPECT_EQ(running.percentText(), "0 %");
  EXPECT_EQ(running.statusText(), QString::fromUtf8("Preparando…"));
  EXPECT_FALSE(running.countdownShown());
}

TEST(CalibrationRoomMap, GeometryOfA330By250Frame) {
  // The shorter side rules: 250 × 0.42 = 105. The other sizes follow the radius: the screen is 0.7
  // × 105 = 73.5 wide and the zone 0.3 × 105 = 31.5, while the screen's centre lies 1.08 × 105 =
  // 113.4 above the middle, at 125 − 113.4 = 11.6.
  const auto g = CalibrationRoomMap::geometry({330, 250});
  EXPECT_DOUBLE_EQ(g.radius, 105);
  EXPECT_EQ(g.centre, QPointF(165, 125));
  EXPECT_NEAR(g.screen.center().y(), 11.6, 1e-9);
  EXPECT_NEAR(g.screen.width(), 73.5, 1e-9);
  EXPECT_DOUBLE_EQ(g.screen.height(), 3);
  EXPECT_NEAR(g.zone.width(), 31.5, 1e-9);
  // The centre speaker is straight ahead at 0.8 of the radius: 125 − 0.8 × 105 = 41, with y
  // growing downwards.
  const QPointF c = CalibrationRoomMap::place(Speaker::C, SpeakerLayout::s51, {330, 250});
  EXPECT_NEAR(c.x(), 165, 1e-9);
  EXPECT_NEAR(c.y(), 41, 1e-9);
}

TEST(CalibrationRoomMap, Markers) {
  // The flags are current, then done.
  const auto both = CalibrationRoomMap::marker(Speaker::L, true, true);
  EXPECT_EQ(both.color, Theme::accent) << "current wins over done";
  EXPECT_TRUE(both.glows);
  EXPECT_DOUBLE_EQ(both.fillOpacity, 0.85);
  EXPECT_EQ(both.label, QColor(Qt::black));
  const auto done = CalibrationRoomMap::marker(Speaker::R, false, true);
  EXPECT_EQ(done.color, Theme::ok);
  EXPECT_FALSE(done.glows);
  EXPECT_EQ(done.label, Theme::ok);
  EXPECT_EQ(CalibrationRoomMap::marker(Speaker::LFE, false, false).size, 22);
  // The LFE marker keeps its size of 22 while it plays.
  EXPECT_EQ(CalibrationRoomMap::marker(Speaker::LFE, true, false).size, 22);
  EXPECT_EQ(CalibrationRoomMap::marker(Speaker::Ltf, true, false).size, 26);
  const auto height = CalibrationRoomMap::marker(Speaker::Ltf, false, false);
  EXPECT_TRUE(height.square);
  EXPECT_TRUE(height.dashed);
  EXPECT_EQ(height.color, Theme::color(Speaker::Ltf));
  EXPECT_FALSE(CalibrationRoomMap::marker(Speaker::Ltf, true, false).dashed) << "solid while it plays";
  EXPECT_FALSE(CalibrationRoomMap::marker(Speaker::C, false, false).dashed);
  EXPECT_EQ(CalibrationRoomMap::marker(Speaker::C, false, false).label, Theme::text);
}

}  // namespace
}  // namespace ambio::test
