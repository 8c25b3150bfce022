// The position and running steps on a run in the studio: what they show at each moment, Return
// on the position step, the countdown over the last response, and pictures of each.
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "wizard/StepPicture.h"
#include "wizard/StudioRun.h"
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

// Follows one run of five points with a countdown of 2 s. The engine's own state says when to
// look, and the steps are compared with it after deliver(), so the test does not depend on exact
// timing.
TEST_F(StudioRun, PositionAndRunningStepsFollowARun) {
  install(5, 2);
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return phaseIs(Phase::waitingForPosition(1)); }));
  deliver();

  // Held by pointer so that it can be destroyed in mid-run, as soon as the engine has left the
  // waiting phase, while the calibrator it refers to goes on.
  auto position = std::make_unique<PositionStep>(*calibrator, *store, 1);
  position->resize(kPhaseArea);
  position->show();
  // The step has to be on screen before the key press further down is sent to it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(position.get()));
  EXPECT_EQ(position->stageLine(), QString::fromUtf8("FASE 1 · IGUALAR NIVELES"));
  EXPECT_EQ(position->heading(), QString::fromUtf8("En tu posición de escucha"));
  EXPECT_EQ(position->heightLine(), QString::fromUtf8("A la altura de los oídos"));
  EXPECT_EQ(position->measureButton()->text(), "Empezar a medir");
  EXPECT_EQ(position->stepTexts().size(), 5);
  // The countdown set at install reaches the instructions: 2 s, not the default of 5.
  EXPECT_TRUE(position->stepTexts().back().contains(" 2 s "));
  EXPECT_EQ(position->pointsMeasured(), "0 de 5 puntos medidos");

  // Return presses the button; the engine resumes a turn later, so the page outlives the click.
  int clicks = 0;
  // Counts clicks from outside the step, to show that Return went through the button and pressed
  // it exactly once.
  QObject::connect(position->measureButton(), &QPushButton::clicked, [&] { ++clicks; });
  // The key goes to the step itself, not to its button, so the step has to pass Return on.
  QTest::keyClick(position.get(), Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(phaseIs(Phase::waitingForPosition(1))) << "the resumption is posted";
  EXPECT_TRUE(pumpUntil([&] { return phaseIs(Phase::running()); }, 10));
  position.reset();

  // Created when the run is already under way, so it cannot count on having seen the signal that
  // started it.
  RunningStep running(*calibrator, *store);
  running.resize(kPhaseArea);
  running.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&running));
  ASSERT_TRUE(pumpUntil([&] { return calibrator->countdown().has_value(); }));
  deliver();
  EXPECT_TRUE(running.countdownShown());
  EXPECT_FALSE(running.spinnerShown()) << "the countdown replaces the spinner";
  // Compared with the engine's present value, not a fixed number, because the countdown may
  // already have moved on.
  EXPECT_EQ(running.countdownText(), QString::number(*calibrator->countdown()));
  EXPECT_EQ(running.chipCount(), 6);
  EXPECT_TRUE(running.roomMapShown());
  render(running, QStringLiteral("wizard-running-countdown.png"));

  // Both conditions are needed: the end of the countdown alone does not say that a speaker is
  // playing, and the checks below dereference current().
  ASSERT_TRUE(pumpUntil([&] { return !calibrator->countdown() && calibrator->current(); }));
  deliver();
  EXPECT_FALSE(running.countdownShown());
  EXPECT_TRUE(running.spinnerShown());
  EXPECT_EQ(running.chipSymbol(*calibrator->current()), "waveform");
  EXPECT_EQ(running.chipBox(*calibrator->current())->fill(), Theme::withOpacity(Theme::accent, 0.14));

  // Through the level pass into the frequency pass at point 1.
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::levels); }));
  calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
  // Waits until ticks, a curve and a playing speaker are all there at once, so the checks and the
  // picture cover each of them.
  ASSERT_TRUE(pumpUntil([&] {
    return calibrator->stage() == RoomCalibrator::Stage::frequency && calibrator->done().size() >= 2 &&
           calibrator->lastResponse() && calibrator->current();
  }));
  deliver();
  const std::size_t done = calibrator->done().size();
  // The divisor 30 is 5 points times 6 speakers. No point is finished yet, so 2 speakers done give
  // 2/30, shown as "7 %".
  EXPECT_EQ(running.percentText(), MeasuringRules::percentText(double(done) / 30));
  for (const Speaker s : calibrator->done()) EXPECT_EQ(running.chipSymbol(s), "checkmark.circle.fill");
  // Asserted because the next line reads the first series; there must be exactly one, the last
  // response.
  ASSERT_EQ(running.chart()->series().size(), 1u);
  EXPECT_EQ(running.chart()->series()[0].values, *calibrator->lastResponse());
  EXPECT_EQ(running.statusText(), calibrator->status());
  render(running, QStringLiteral("wizard-running-mid-pass.png"));

  // Waiting for point 2 means that point 1 is complete, which is why the step below counts 1 of 5
  // measured.
  ASSERT_TRUE(pumpUntil([&] { return phaseIs(Phase::waitingForPosition(2)); }));
  deliver();
  PositionStep second(*calibrator, *store, 2);
  second.resize(kPhaseArea);
  second.show();
  deliver();
  // At point 2 the heading, the button label and the number of instructions all change from those
  // of the level pass.
  EXPECT_EQ(second.stageLine(), "PUNTO 2 DE 5");
  EXPECT_EQ(second.measureButton()->text(), "Medir este punto");
  EXPECT_EQ(second.stepTexts().size(), 4);
  EXPECT_EQ(second.pointsMeasured(), "1 de 5 puntos medidos");
  render(second, QStringLiteral("wizard-position-point-2.png"));
  // Ends the unfinished run while the steps that refer to the calibrator still exist.
  calibrator->cancel();
}

// The running step's chips and map as they stand: what each speaker shows.
struct Shown {
  // Holds the symbol names, so a tick, a cross and the waveform of a playing speaker can be told
  // apart.
  std::map<Speaker, QString> chips;
  std::set<Speaker> mapDone;
  std::set<Speaker> mapFailed;
};
// Copies the state out of the step, so the result stays as it was when the step redraws.
Shown shownBy(const RunningStep& step) {
  Shown s;
  // Goes through the speakers of the 5.1 layout, the one these runs are configured with, and asks
  // the step for each chip.
  for (const Speaker speaker : SpeakerLayout(SpeakerLayout::s51).speakers())
    s.chips[speaker] = step.chipSymbol(speaker);
  s.mapDone = step.roomMap()->done();
  s.mapFailed = step.roomMap()->failed();
  return s;
}
// Stricter than a search for ticks: a cross or a waveform fails too, because each chip must be the
// plain circle. The map must have neither done nor failed speakers.
bool nothingShownDone(const Shown& s) {
  return s.mapDone.empty() && s.mapFailed.empty() &&
         std::ranges::none_of(s.chips, [](const auto& chip) { return chip.second != "circle"; });
}

TEST_F(StudioRun, ADeadChannelsChipAndMarkerShowTheFailure) {
  hw::Rig::Fault dead;
  dead.kind = hw::Rig::FaultKind::deadChannel;
  // Channel 2 is R in this rig, as the failure checks on R below rely on.
  dead.channels = {2};
  // One point and no countdown keep the run short; the third argument asks for a speaker
  // configuration, without which there would be no chips or map.
  install(1, 0, true, {dead});
  RunningStep running(*calibrator, *store);
  running.resize(kPhaseArea);
  running.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&running));
  // Started after the step is shown, so the step has to follow the run from its very beginning.
  calibrator->start();
  // Plays the user while the loop pumps: it confirms each position and accepts the levels, the two
  // phases in which the engine would otherwise wait for ever.
  const auto user = [&] {
    if (kindIs(Phase::Kind::waitingForPosition)) calibrator->confirmPosition();
    if (kindIs(Phase::Kind::levels)) calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
  };
  // The failure has to show in both passes. The frequency pass starts from clean chips, so R must
  // fail again there for its cross to appear.
  for (const auto stage : {RoomCalibrator::Stage::level, RoomCalibrator::Stage::frequency}) {
    SCOPED_TRACE(static_cast<int>(stage));
    ASSERT_TRUE(pumpUntil(
        [&] {
          // C plays after L and R, so waiting for C means that both already have their outcome: L
          // measured and R failed.
          return calibrator->stage() == stage && calibrator->failed().contains(Speaker::R) &&
                 calibrator->current() == Speaker::C;
        },
        240, user));
    deliver();
    EXPECT_EQ(running.chipSymbol(Speaker::R), "xmark.circle.fill");
    EXPECT_EQ(running.chipSymbol(Speaker::L), "checkmark.circle.fill");
    EXPECT_TRUE(running.roomMap()->failed().contains(Speaker::R));
    EXPECT_FALSE(running.roomMap()->failed().contains(Speaker::L));
    // The failure text is an optional and is dereferenced on the next line, so it has to be
    // present.
    ASSERT_TRUE(calibrator->failure());
    EXPECT_EQ(running.failureText(), *calibrator->failure());
    // Without this, two empty strings would pass the comparison above.
    EXPECT_FALSE(running.failureText().isEmpty());
    if (stage == RoomCalibrator::Stage::frequency) render(running, QStringLiteral("wizard-running-failed-speaker.png"));
  }
  calibrator->cancel();
}

// From the first frame of a pass's countdown the progress, the chips and the map show nothing
// of the pass before, and within a pass the progress only grows: a level pass, "Repetir",
// "Comprobar", the frequency pass over three points, then the subwoofer alignment.
TEST_F(StudioRun, ProgressShowsOnlyWhatThisPassHasMeasured) {
  install(3, 1);
  RunningStep running(*calibrator, *store);
  running.resize(kPhaseArea);
  running.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&running));

  struct Frame {
    std::string pass;
    QString percent;
  };
  // Problems are noted as text while the signals arrive and judged once at the end, so one bad
  // frame does not hide later ones.
  std::vector<std::string> faults;
  std::vector<Frame> countdownFrames;
  std::string pass;
  int lastPercent = 0;
  // Counts passes of every kind, not just level passes: the frequency pass of this run is number 4
  // and the subwoofer alignment number 5.
  int levelPasses = 0;
  bool counting = false;
  auto stage = calibrator->stage();
  // Sets gather each distinct reference frequency seen during the run, so a single wrong value at
  // any moment leaves a second entry.
  std::set<double> normalisedLfe, normalisedL;
  bool pictured = false;
  bool subwooferPictured = false;
  // Connected after the step's own connections: the step has redrawn when this looks at it.
  const auto look = [&] {
    const auto& c = *calibrator;
    // Signals outside the running phase are ignored, because the progress is judged while a pass
    // measures.
    if (c.phase() != Phase::running()) return;
    // Takes off the space and the percent sign, so "33 %" becomes 33. With another format toInt
    // would return 0 and a drop could go unnoticed.
    const int percent = running.percentText().chopped(2).toInt();
    if (c.stage() != stage) lastPercent = 0;  // another kind of pass: it starts afresh
    stage = c.stage();
    // True on the first signal of a countdown but not on its later ticks, so each countdown gives
    // one frame.
    const bool startsCounting = c.countdown() && !counting;
    counting = c.countdown().has_value();
    if (startsCounting) {
      // A frequency pass counts down again at each point, and points 2 and 3 continue the same
      // pass. For the other stages each countdown opens a new pass.
      const bool newPass = c.stage() != RoomCalibrator::Stage::frequency || c.position() == 1;
      if (newPass) {
        // Builds names such as "0/2", the stage's number and then the pass number, which keep the
        // three level passes apart.
        pass = std::to_string(static_cast<int>(c.stage())) + "/" + std::to_string(++levelPasses);
        lastPercent = 0;
      }
      countdownFrames.push_back({pass + " point " + std::to_string(c.position()), running.percentText()});
      // The clean state is required at the start of a pass; at a later point of the frequency pass
      // it is not checked.
      if (!nothingShownDone(shownBy(running)) && newPass) faults.push_back(pass + ": a chip or marker shown done");
      if (c.stage() == RoomCalibrator::Stage::frequency && c.position() == 1 && !pictured) {
        render(running, QStringLiteral("wizard-running-countdown-frequency.png"));
        pictured = true;
      }
    }
    // Equal values are fine, since several signals can arrive for one step of progress; a fall
    // within a pass is a fault.
    if (percent < lastPercent)
      faults.push_back(pass + ": " + std::to_string(lastPercent) + " % then " + std::to_string(percent) + " %");
    lastPercent = percent;
    if (c.lastResponseSpeaker() == Speaker::LFE) {
      if (!subwooferPictured && c.stage() == RoomCalibrator::Stage::frequency) {
        render(running, QStringLiteral("wizard-running-subwoofer-response.png"));
        subwooferPictured = true;
      }
      // Read on every watched signal for as long as the subwoofer's response is the last one, so a
      // late change of reference is caught too.
      normalisedLfe.insert(running.chart()->normalizeAt());
    }
    if (c.lastResponseSpeaker() == Speaker::L) normalisedL.insert(running.chart()->normalizeAt());
  };
  // The loop puts the signals in one initializer list, so they must all have the same type. The
  // running step is the context object, and its destruction ends the connections.
  for (auto signal : {&RoomCalibrator::countdownChanged, &RoomCalibrator::doneChanged, &RoomCalibrator::positionChanged,
                      &RoomCalibrator::donePositionsChanged, &RoomCalibrator::lastResponseChanged})
    QObject::connect(calibrator.get(), signal, &running, look);

  // Used from front to back, one for each stop at the levels: repeating and checking each add a
  // level pass, and proceeding starts the frequency pass.
  std::vector<RoomCalibrator::LevelChoice> choices{RoomCalibrator::LevelChoice::retry, RoomCalibrator::LevelChoice::check,
                                                   RoomCalibrator::LevelChoice::proceed};
  calibrator->start();
  // A run that fails goes back to setup and is no longer busy. Accepting that as an end lets the
  // assertion below print the error instead of waiting for the full limit.
  ASSERT_TRUE(pumpUntil(
      [&] { return kindIs(Phase::Kind::results) || (kindIs(Phase::Kind::setup) && !calibrator->busy()); }, 600, [&] {
        if (kindIs(Phase::Kind::waitingForPosition)) calibrator->confirmPosition();
        if (kindIs(Phase::Kind::levels) && !choices.empty()) {
          calibrator->chooseLevels(choices.front());
          choices.erase(choices.begin());
        }
      }));
  ASSERT_EQ(calibrator->phase(), Phase::results()) << calibrator->error().value_or("").toStdString();

  // The subwoofer alignment measures one point of its own.
  calibrator->startSubAlignment();
  // The alignment has a waiting phase of its own at point 1, even though the run before it ended
  // at point 3.
  ASSERT_TRUE(pumpUntil([&] { return phaseIs(Phase::waitingForPosition(1)); }));
  deliver();
  {
    PositionStep position(*calibrator, *store, 1);
    deliver();
    EXPECT_EQ(position.stageLine(), "ALINEAR SUBWOOFER");
    // The three points finished in the frequency pass no longer count here.
    EXPECT_EQ(position.pointsMeasured(), "0 de 3 puntos medidos");
  }
  calibrator->confirmPosition();
  // Goes on until one measurement of the alignment is done, so the progress is also watched after
  // its countdown.
  ASSERT_TRUE(pumpUntil([&] { return !calibrator->done().empty(); }));
  deliver();
  calibrator->cancel();

  // The streamed text is evaluated when the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(faults.empty()) << faults.front();
  // With 3 points and 6 speakers the frequency pass has 18 measurements. The countdown at point 2
  // finds 6 of them done, 33 %, and the one at point 3 finds 12, 67 %. Every other countdown opens
  // a pass and shows 0 %.
  const std::vector<std::pair<std::string, QString>> expected = {
      {"0/1 point 1", "0 %"}, {"0/2 point 1", "0 %"}, {"0/3 point 1", "0 %"}, {"1/4 point 1", "0 %"},
      {"1/4 point 2", "33 %"}, {"1/4 point 3", "67 %"}, {"2/5 point 1", "0 %"}};
  std::vector<std::pair<std::string, QString>> frames;
  for (const auto& f : countdownFrames) frames.emplace_back(f.pass, f.percent);
  EXPECT_EQ(frames, expected);
  // Comparing the whole set also fails when the subwoofer's response was never shown, because the
  // set would be empty.
  EXPECT_EQ(normalisedLfe, std::set<double>{50}) << "the subwoofer's response, at 50 Hz";
  EXPECT_EQ(normalisedL, std::set<double>{1000});
}

TEST_F(StudioRun, WithoutAConfigurationThereIsNoMapAndNoChip) {
  // The third argument leaves the speaker configuration out, and no run is started, so the step
  // shows its idle state.
  install(1, 0, false);
  RunningStep running(*calibrator, *store);
  running.resize(kPhaseArea);
  deliver();
  EXPECT_FALSE(running.roomMapShown());
  EXPECT_EQ(running.chipCount(), 0);
  EXPECT_EQ(running.percentText(), "0 %");
  // An empty status is shown as this text, the same rule that statusText follows.
  EXPECT_EQ(running.statusText(), QString::fromUtf8("Preparando…"));
  EXPECT_FALSE(running.countdownShown());
}

// The inner sizes scale with the radius of 105: the screen is 0.7 of it wide, 73.5, and the zone
// 0.3, 31.5. The centre speaker lies 84 above the middle, from 125 to 41, which is 0.8 of the
// radius.
TEST(CalibrationRoomMap, GeometryOfA330By250Frame) {
  const auto g = CalibrationRoomMap::geometry({330, 250});
  EXPECT_DOUBLE_EQ(g.radius, 105);
  EXPECT_EQ(g.centre, QPointF(165, 125));
  EXPECT_NEAR(g.screen.center().y(), 11.6, 1e-9);
  EXPECT_NEAR(g.screen.width(), 73.5, 1e-9);
  EXPECT_DOUBLE_EQ(g.screen.height(), 3);
  EXPECT_NEAR(g.zone.width(), 31.5, 1e-9);
  const QPointF c = CalibrationRoomMap::place(Speaker::C, SpeakerLayout::s51, {330, 250});
  EXPECT_NEAR(c.x(), 165, 1e-9);
  EXPECT_NEAR(c.y(), 41, 1e-9);
}

// The arguments after the speaker are current, done and, where given, failed. An idle speaker has
// its own colour; done and current replace it.
TEST(CalibrationRoomMap, Markers) {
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
  // Playing does not change the subwoofer's size, while a height speaker that plays is drawn at
  // 26.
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

// Runs with done both false and true, because a failed speaker must not turn green in either case.
TEST(CalibrationRoomMap, AFailedSpeakerIsCrossedInTheDangerColour) {
  for (const bool done : {false, true}) {
    const auto failed = CalibrationRoomMap::marker(Speaker::R, false, done, true);
    EXPECT_EQ(failed.color, Theme::danger);
    EXPECT_EQ(failed.label, Theme::danger);
    EXPECT_TRUE(failed.crossed);
    EXPECT_FALSE(failed.glows);
  }
  const auto height = CalibrationRoomMap::marker(Speaker::Ltf, false, true, true);
  EXPECT_TRUE(height.dashed) << "a height speaker keeps its shape";
  EXPECT_TRUE(height.crossed);
  // The map puts current before failed, whereas the chip's symbol puts failed first: a failed
  // speaker that plays again loses its cross on the map but keeps it on the chip.
  const auto playing = CalibrationRoomMap::marker(Speaker::R, true, true, true);
  EXPECT_EQ(playing.color, Theme::accent) << "current wins over failed";
  EXPECT_FALSE(playing.crossed);
  EXPECT_FALSE(CalibrationRoomMap::marker(Speaker::R, false, true, false).crossed);
}

}  // namespace
}  // namespace ambio::test
