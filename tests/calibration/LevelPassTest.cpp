// The level side of a calibration in a simulated room whose right speaker plays 9 dB too loud:
// the level pass finds the trims, the check pass confirms them, the volume-control assistant
// follows the user turning that speaker's amplifier down, and the trims are applied.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cmath>
#include <complex>

#include "calibration/settings/CalibrationText.h"
#include "calibration/signal/LevelMatch.h"
#include "platform/text/Format.h"
#include "calibration/CalibratorFixture.h"

namespace ambio::test {
namespace {

const Speaker L = Speaker::L, R = Speaker::R, C = Speaker::C, LFE = Speaker::LFE;

// The subwoofer's 100 Hz fourth-order Butterworth low-pass, power-averaged over the LFE's band
// on the measurement grid, in dB.
double lowPassBandDb() {
  double power = 0;
  int n = 0;
  for (const double f : MeasureDSP::grid())
    if (sensitivityBand(LFE).contains(f)) {
      power += 1 / (1 + std::pow(f / 100, 8));
      ++n;
    }
  return 10 * std::log10(power / n);
}

namespace hw = platform::hw;

class LevelRoom : public CalibratorTest {
 public:
  void SetUp() override { install("levels-room.json"); }

  // Runs `steps` in a job of its own on the calibrator, after the run's preparation.
  void startSteps(std::function<QCoro::Task<>(platform::JobToken)> steps) {
    finished = false;
    failure = nullptr;
    job = platform::Job::start(calibrator.get(), [this, steps](platform::JobToken token) -> QCoro::Task<> {
      try {
        if (!calibrator->recorder()) co_await calibrator->measuringSteps().prepare(token);
        co_await steps(token);
      } catch (const platform::Cancelled&) {
        failure = std::current_exception();
      } catch (const std::exception&) {
        failure = std::current_exception();
      }
      finished = true;
    });
  }
  // Bounded by real time as well as the room's: each step waits for the analyses it started.
  void runSteps(std::function<QCoro::Task<>(platform::JobToken)> steps) {
    startSteps(std::move(steps));
    QElapsedTimer real;
    real.start();
    while (!finished && real.elapsed() < 240'000) step(*world, Clock::fromMilliseconds(10));
    ASSERT_TRUE(finished) << "the steps did not end";
    if (failure) std::rethrow_exception(failure);
  }
  const RoomCalibrator::LevelResult& row(Speaker s) const {
    for (const auto& r : calibrator->levels())
      if (r.speaker == s) return r;
    throw std::runtime_error("no row");
  }

  platform::Job job;
  bool finished = false;
  std::exception_ptr failure;
};

TEST_F(LevelRoom, MatchesChecksAssistsAndApplies) {
  runSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().levelPass(token); });

  // The mains come down to the quietest (C, −2 dB): L by 2, R by 11. The LFE sits 10 dB above.
  ASSERT_EQ(calibrator->levels().size(), 4u);
  for (const auto& r : calibrator->levels()) {
    SCOPED_TRACE(r.speaker.rawValue().toStdString());
    EXPECT_TRUE(r.ok);
    EXPECT_GT(r.snrDb, 40);
    EXPECT_LE(r.micPeakDb, -6);
    EXPECT_EQ(r.goalDb, r.speaker == LFE ? row(C).sensDb + 10 : row(C).sensDb);
  }
  EXPECT_NEAR(row(L).trimDb, -2, 0.3);
  EXPECT_NEAR(row(R).trimDb, -11, 0.3);
  EXPECT_NEAR(row(C).trimDb, 0, 0.3);
  // The LFE's goal sits 10 dB above the mains'; its trim is the rounded change to reach it. Its
  // level reads as closely as the mains': its response window holds the whole low-passed pulse.
  EXPECT_EQ(row(LFE).trimDb, platform::roundHalfAway(row(LFE).goalDb - row(LFE).sensDb, 0.5));
  EXPECT_NEAR(row(LFE).sensDb - row(C).sensDb, 4 + lowPassBandDb() + 2, 0.3);
  EXPECT_EQ(row(LFE).warnings(), std::vector<QString>{QString::fromUtf8("Se sube ") +
                                                    platform::format("%.1f", row(LFE).goalDb - row(LFE).sensDb) +
                                                    QString::fromUtf8(" dB por software (resta margen): mejor subir su amplificador.")});
  EXPECT_EQ(calibrator->done(), (std::set<Speaker>{L, R, C, LFE}));
  EXPECT_FALSE(calibrator->current());
  EXPECT_FALSE(calibrator->levelsChecked());

  runSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().checkLevels(token); });
  EXPECT_TRUE(calibrator->levelsChecked());
  for (const auto& r : calibrator->levels()) {
    ASSERT_TRUE(r.checkDb) << r.speaker.rawValue().toStdString();
    // What remains once trimmed: the trim's rounding, measured again.
    EXPECT_NEAR(*r.checkDb, r.trimDb - (r.goalDb - r.sensDb), 0.3) << r.speaker.rawValue().toStdString();
  }

  // The assistant: only R needs more than 6 dB of cut. Its live excess starts at the 11 dB the
  // trim would cut and falls with the amplifier's knob.
  ASSERT_EQ(calibrator->knobCandidates().size(), 1u);
  startSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().knobAssistant(token); });
  ASSERT_TRUE(pumpUntil([&] { return calibrator->assist() && calibrator->assist()->started; }));
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::knobs());
  EXPECT_EQ(calibrator->current(), std::optional<Speaker>(R));
  const double baseDb = calibrator->assist()->baseExcessDb;
  EXPECT_EQ(baseDb, -row(R).trimDb);
  EXPECT_EQ(calibrator->assist()->liveExcessDb, std::optional(baseDb)) << "the first reading is the reference";
  EXPECT_EQ(calibrator->assist()->queue, std::vector<Speaker>{R});
  pumpFor(2);
  EXPECT_NEAR(*calibrator->assist()->liveExcessDb, baseDb, 0.3) << "steady while nobody turns the knob";

  world->setSpeakerVolume(2, -6);
  pumpFor(3);
  EXPECT_NEAR(*calibrator->assist()->liveExcessDb, baseDb - 6, 0.3);
  world->setSpeakerVolume(2, -11);
  pumpFor(3);
  EXPECT_NEAR(*calibrator->assist()->liveExcessDb, baseDb - 11, 0.3);

  calibrator->setKnobAction(RoomCalibrator::KnobAction::next);
  ASSERT_TRUE(pumpUntil([&] { return finished; }));
  EXPECT_FALSE(failure);
  EXPECT_FALSE(calibrator->assist());
  EXPECT_FALSE(calibrator->current());
  EXPECT_FALSE(engine->controls().measurement) << "the noise stops";
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::knobs()) << "the workflow moves on, not the assistant";

  // Applying writes the ok rows' trims and nothing else, after a backup.
  const SpeakerConfig before = *store->config();
  calibrator->applyLevels();
  EXPECT_EQ(pluginSaves, 1);
  EXPECT_TRUE(calibrator->hasBackup());
  SpeakerConfig expected = before;
  for (const auto& r : calibrator->levels()) expected.settings[r.speaker].trimDb = r.trimDb;
  EXPECT_EQ(*store->config(), expected);
  EXPECT_FALSE(calibrator->applied());
}

TEST_F(LevelRoom, TheAssistantMarksASpeakerWithoutVolumeControlAndStopsWhenCancelled) {
  runSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().levelPass(token); });
  ASSERT_EQ(calibrator->knobCandidates().size(), 1u);

  // Cancelled while the noise plays: it stops, and the cancellation reaches the caller.
  startSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().knobAssistant(token); });
  ASSERT_TRUE(pumpUntil([&] { return calibrator->assist() && calibrator->assist()->started; }));
  ASSERT_TRUE(engine->controls().measurement);
  job.cancel();
  ASSERT_TRUE(pumpUntil([&] { return finished; }));
  EXPECT_THROW(std::rethrow_exception(failure), platform::Cancelled);
  EXPECT_FALSE(calibrator->assist());
  EXPECT_FALSE(engine->controls().measurement);

  // "No volume control": marked, and the assistant goes on (here: to its end).
  startSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().knobAssistant(token); });
  ASSERT_TRUE(pumpUntil([&] { return calibrator->assist().has_value(); }));
  calibrator->setKnobAction(RoomCalibrator::KnobAction::noKnob);
  ASSERT_TRUE(pumpUntil([&] { return finished; }));
  EXPECT_FALSE(failure);
  EXPECT_EQ(calibrator->settings().noKnob, std::optional(std::vector<QString>{"R"}));
  EXPECT_TRUE(calibrator->knobCandidates().empty());
  EXPECT_FALSE(calibrator->assist());
}

TEST_F(LevelRoom, ASpeakerTheMicrophoneCannotHearIsLeftOut) {
  hw::Rig::Fault dead;
  dead.kind = hw::Rig::FaultKind::deadChannel;
  dead.channels = {3};
  world->addFault(dead);
  SpeakerConfig config = *store->config();
  config.settings[C].trimDb = 3;
  store->setConfig(config);

  runSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().levelPass(token); });
  const auto& c = row(C);
  EXPECT_FALSE(c.ok);
  EXPECT_LT(c.snrDb, 15);
  const auto warnings = c.warnings();
  ASSERT_EQ(warnings.size(), 1u);
  // The number the table's SNR cell shows for the row.
  EXPECT_EQ(warnings[0],
            QString::fromUtf8("Señal muy débil en el micrófono (SNR ") + snrText(c.snrDb) + QStringLiteral(")."));
  EXPECT_EQ(c.trimDb, 0);
  EXPECT_EQ(c.goalDb, 0);
  EXPECT_EQ(c.sweepDb, -6) << "the level search raised the sweep as far as it goes";
  // The others are matched among themselves: L is now the quietest main.
  EXPECT_NEAR(row(R).trimDb, -9, 0.3);
  EXPECT_EQ(row(L).trimDb, 0);

  runSteps([this](platform::JobToken token) -> QCoro::Task<> { co_await calibrator->levelAssistant().checkLevels(token); });
  EXPECT_FALSE(row(C).checkDb) << "the check skips rows that are not ok";
  EXPECT_EQ(calibrator->done(), (std::set<Speaker>{L, R, LFE}));

  calibrator->applyLevels();
  EXPECT_EQ(store->config()->settings.at(C).trimDb, 3) << "left as it was";
  EXPECT_EQ(store->config()->settings.at(R).trimDb, row(R).trimDb);
}

}  // namespace
}  // namespace ambio::test
