/*
 * Drives the calibrator's jobs by pumping until an observable state is reached, then acting as the
 * user would. A run prepares the engine, waits for the point to be confirmed, counts down,
 * measures the levels and stops again at the level table for a choice. The jobs advance while the
 * test pumps, so a check placed right after a call sees what that call did by itself. The engine's
 * measuring mode and the recorder belong to the run, and several cases check that both are gone
 * however the run ends.
 */
#include "CalibratorFixture.h"

namespace ambio::test {
namespace {

using Phase = RoomCalibrator::Phase;

TEST_F(CalibratorTest, ARunPreparesWaitsForThePointCountsDownAndEnds) {
  // Two seconds let both the 2 and the 1 be observed below, so the count is seen to move and not
  // just to start.
  calibrator->setCountdownSeconds(2);
  calibrator->start();
  EXPECT_TRUE(calibrator->busy());
  EXPECT_EQ(calibrator->phase(), Phase::running());
  // The wait must be reached before confirming: a confirmation with no wait pending does nothing,
  // and the run would then stay at the point.
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1); }));
  EXPECT_TRUE(engine->isMeasuring());
  ASSERT_TRUE(calibrator->recorder());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::level);
  EXPECT_EQ(calibrator->position(), 1);
  // The meter runs on the job's recorder while the user places the microphone.
  ASSERT_TRUE(pumpUntil([&] { return calibrator->micLevelDb() > -120; }, 1));

  calibrator->confirmPosition();
  EXPECT_TRUE(waitingAt(1)) << "the job goes on in a later turn";
  ASSERT_TRUE(pumpUntil([&] { return calibrator->countdown().has_value(); }));
  EXPECT_EQ(calibrator->countdown(), 2);
  EXPECT_EQ(calibrator->status(), QString::fromUtf8("Sal de la zona de escucha y guarda silencio… 2"));
  EXPECT_EQ(calibrator->micLevelDb(), -120) << "the meter stops once the point is confirmed";
  ASSERT_TRUE(pumpUntil([&] { return calibrator->countdown() == 1; }));
  // The level pass follows; applying the levels alone ends the run.
  ASSERT_TRUE(pumpUntil([&] { return calibrator->phase() == Phase::levels(); }, 60));
  // The job is suspended at the level table until a choice arrives. With applyOnly it goes back to
  // setup with a notice, and no frequency pass follows.
  calibrator->chooseLevels(RoomCalibrator::LevelChoice::applyOnly);
  ASSERT_TRUE(pumpUntil([&] { return idle(); }));
  EXPECT_EQ(calibrator->phase(), Phase::setup());
  EXPECT_EQ(calibrator->notice(),
            std::optional<QString>(QString::fromUtf8("Niveles aplicados. Puedes calibrar la frecuencia cuando quieras.")));
  EXPECT_FALSE(calibrator->error());
  EXPECT_FALSE(calibrator->recorder());
  EXPECT_FALSE(engine->isMeasuring());
}

// By the time start() returns, the 4 has become 3 both in the live settings and in a fresh load
// from the defaults, so the two cannot disagree in a later session. The cancel is needed because
// start() leaves a job running.
TEST_F(CalibratorTest, PositionsOutsideTheOptionsAreStoredAsThree) {
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.positions = 4; });
  calibrator->start();
  EXPECT_EQ(calibrator->settings().positions, 3);
  EXPECT_EQ(RoomCalibrator::Settings::load(defaults).positions, 3);
  calibrator->cancel();
}

TEST_F(CalibratorTest, CancelAtEverySuspensionPointEndsCleanly) {
  struct Case {
    const char* name;
    std::function<bool(CalibratorTest&)> reached;
  };
  // Each predicate names a state in which the job is suspended, in the order in which a run goes
  // through them.
  const Case cases[] = {
      {"preparing", [](CalibratorTest& t) { return t.engine->isMeasuring(); }},
      {"waiting for the point", [](CalibratorTest& t) { return t.waitingAt(1); }},
      {"counting down", [](CalibratorTest& t) { return t.calibrator->countdown().has_value(); }},
  };
  for (const auto& c : cases) {
    // A new calibrator for each case, so that nothing left by the previous cancel can make the
    // next one pass.
    makeCalibrator();
    calibrator->setCountdownSeconds(3);
    calibrator->start();
    // The confirmation sits inside the polled predicate because the countdown cannot begin without
    // it, while the other two cases must stop before it. The name is compared as a std::string,
    // since == on two char pointers would compare addresses.
    ASSERT_TRUE(pumpUntil([&] {
      if (waitingAt(1) && std::string(c.name) == "counting down") calibrator->confirmPosition();
      return c.reached(*this);
    })) << c.name;
    // No pumping happens between the cancel and the checks below, so cancel() itself has to clear
    // the state and leave measuring mode, without help from the job's unwinding.
    calibrator->cancel();
    EXPECT_FALSE(calibrator->busy()) << c.name;
    EXPECT_EQ(calibrator->phase(), Phase::setup()) << c.name;
    EXPECT_EQ(calibrator->status(), QString()) << c.name;
    EXPECT_FALSE(calibrator->countdown()) << c.name;
    EXPECT_FALSE(calibrator->recorder()) << c.name;
    EXPECT_FALSE(engine->isMeasuring()) << c.name;
    // Four seconds outlast the countdown of three, so a job that survived the cancel would have
    // time to go on and change the phase, report an error or enter measuring mode again.
    pumpFor(4);
    EXPECT_EQ(calibrator->phase(), Phase::setup()) << c.name;
    EXPECT_FALSE(calibrator->error()) << c.name;
    EXPECT_FALSE(engine->isMeasuring()) << c.name;
  }
}

// The cancelled job and the new one share the calibrator and the engine. If the old one cleaned up
// late, it could take away the recorder or the measuring mode of the run that has just begun.
TEST_F(CalibratorTest, ARunStartedRightAfterACancelIsNotDisturbedByTheOldJob) {
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1); }));
  calibrator->cancel();
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1); }));
  // Gives anything left of the first job time to run while the second one waits. The run is then
  // taken to its end, which shows that it still works and does not merely look alive.
  pumpFor(1);
  EXPECT_TRUE(waitingAt(1));
  EXPECT_TRUE(calibrator->busy());
  EXPECT_TRUE(calibrator->recorder());
  EXPECT_TRUE(engine->isMeasuring());
  calibrator->confirmPosition();
  ASSERT_TRUE(pumpUntil([&] { return calibrator->phase() == Phase::levels(); }, 60));
  calibrator->chooseLevels(RoomCalibrator::LevelChoice::applyOnly);
  ASSERT_TRUE(pumpUntil([&] { return idle(); }));
  EXPECT_FALSE(calibrator->error());
}

TEST_F(CalibratorTest, ConfirmingWithoutAWaitDoesNothingAndCancelKeepsResults) {
  // No job is suspended here, so neither call has anything to resume and the phase stays at setup.
  calibrator->confirmPosition();
  calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
  EXPECT_EQ(calibrator->phase(), Phase::setup());
  calibrator->cancel();
  EXPECT_EQ(calibrator->knobAction(), RoomCalibrator::KnobAction::finish);
  calibrator->reset();
  EXPECT_EQ(calibrator->phase(), Phase::setup());
  EXPECT_FALSE(calibrator->applied());
}

// A subwoofer alignment whose microphone stops once the point is confirmed: its first level
// sweep is never recorded, and the failure reaches the user like a calibration's.
TEST_F(CalibratorTest, AFailedSubwooferAlignmentEndsWithItsError) {
  calibrator->startSubAlignment();
  ASSERT_EQ(calibrator->stage(), RoomCalibrator::Stage::sub);
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1); }));
  // Stopped only after the wait is reached, so that preparation has succeeded and the failure
  // falls in the measurement itself.
  world->stopMicrophone("mic-usb");
  calibrator->confirmPosition();
  ASSERT_TRUE(pumpUntil([&] { return idle(); }, 60));
  EXPECT_EQ(calibrator->error(), std::optional<QString>(QString::fromUtf8("El micrófono dejó de grabar.")));
  EXPECT_EQ(calibrator->phase(), Phase::setup());
  EXPECT_FALSE(calibrator->subResult());
  EXPECT_FALSE(calibrator->recorder());
  EXPECT_FALSE(engine->isMeasuring());
}

// In a room so loud that every recording peaks near −5 dBFS whatever the sweep's level, each
// step of the level search lowers the sweep by about 13 dB. The search ends with its fourth
// sweep, still above −70 dBFS; a fifth would take it below. (The microphone is on the
// interface's own input, so the uniform noise's peak is not spread by any resampling.)
TEST_F(CalibratorTest, TheLevelSearchPlaysAtMostFourSweeps) {
  auto rig = rigFile("calibrator-room-same.json");
  rig.room->noiseDb = -10;
  install(std::move(rig));
  calibrator->editSettings([](RoomCalibrator::Settings& s) { s.micUID = "iface"; });
  std::optional<double> level;
  std::exception_ptr failure;
  // Runs the two steps in a job of its own instead of a whole run, with prepare() before the
  // search. An exception is kept in failure and thrown again from the test body, where the test
  // framework can report it.
  auto job = platform::Job::start(calibrator.get(), [&](platform::JobToken token) -> QCoro::Task<> {
    try {
      co_await calibrator->measuringSteps().prepare(token);
      const auto ranged = co_await calibrator->measuringSteps().autoRange(token, Speaker::L, 1);
      level = ranged.first;
    } catch (...) {
      failure = std::current_exception();
    }
  });
  ASSERT_TRUE(pumpUntil([&] { return job.isFinished(); }, 120));
  if (failure) std::rethrow_exception(failure);
  ASSERT_TRUE(level);
  // Three corrections of about 13 dB take off some 39 dB. A fourth would leave the sweep below −70
  // dBFS, and so under the lower bound of −68.
  EXPECT_LT(*level, -50) << "three corrections were made";
  EXPECT_GT(*level, -68) << "no fourth correction";
}

// Checks the exclusion both ways: a run blocks the microphone test, and the microphone test blocks
// a run. The phase stays at setup during the microphone test, so an unchanged phase and status
// show that start() was ignored.
TEST_F(CalibratorTest, StartAndProbeDoNothingWhileBusy) {
  calibrator->start();
  calibrator->runProbe();
  EXPECT_EQ(calibrator->status(), QString()) << "the microphone test did not start";
  calibrator->cancel();
  calibrator->runProbe();
  const auto status = calibrator->status();
  calibrator->start();
  EXPECT_EQ(calibrator->phase(), Phase::setup()) << "the run did not start during the test";
  EXPECT_EQ(calibrator->status(), status);
  calibrator->cancel();
}

TEST_F(CalibratorTest, DestroyingTheCalibratorMidRunLeavesMeasuringMode) {
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return waitingAt(1); }));
  // This is the smart pointer's reset(), which destroys the calibrator, not the calibrator's own
  // reset() used in an earlier test. The engine outlives it, so the destructor has to end the
  // measuring mode.
  calibrator.reset();
  EXPECT_FALSE(engine->isMeasuring());
  pumpFor(1);  // nothing resumes into the destroyed calibrator
}

}  // namespace
}  // namespace ambio::test
