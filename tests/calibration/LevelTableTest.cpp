// The volume-control assistant's candidates and the "no volume control" marks on a level table,
// the passes that need the microphone without one, and applying the trims alone.
#include <gtest/gtest.h>

#include "calibration/CalibratorFixture.h"

namespace ambio::test {
namespace {

// Lrs lies outside the fixture's 5.1 configuration and has no output channel there, which the
// check and the apply tests below rely on.
const Speaker L = Speaker::L, R = Speaker::R, C = Speaker::C, LFE = Speaker::LFE, Ls = Speaker::Ls,
              Lrs = Speaker::Lrs;

QString softCut(const char* n) {
  return QString::fromUtf8("Se atenúa ") + QString::fromUtf8(n) +
         QString::fromUtf8(" dB por software: si su amplificador tiene volumen, bájalo y ganarás resolución.");
}
const QString turnDown = QString::fromUtf8("Necesita más de −40 dB: baja el volumen de su amplificador y vuelve a medir.");
const QString inlineAttenuator =
    QString::fromUtf8("Necesita más de −40 dB y no tiene control de volumen: hace falta un atenuador en línea.");

// Keeps the order of the rows, since the tests compare the candidates' order as well as their
// membership.
std::vector<Speaker> speakersOf(const std::vector<RoomCalibrator::LevelResult>& rows) {
  std::vector<Speaker> list;
  for (const auto& r : rows) list.push_back(r.speaker);
  return list;
}

using KnobCandidates = CalibratorTest;

TEST_F(KnobCandidates, LfeThenCentreThenTheMostAttenuated) {
  // Goal −20 (LFE −10): trims L 0, R −9, C −7, LFE −8, Ls −12, Lrs −6 (not strictly below −6).
  showLevelTable(*calibrator, {{L, -20}, {R, -11}, {C, -13}, {LFE, -2}, {Ls, -8}, {Lrs, -14}});
  // By trim alone Ls (−12) would lead; the LFE (−8) and C (−7) come first whatever their cut, and
  // only the rest are sorted by it.
  EXPECT_EQ(speakersOf(calibrator->knobCandidates()), (std::vector<Speaker>{LFE, C, Ls, R}));
}

// Both cuts are 9 dB against the goal of −20. Ls stands before R in the table, so a sort that does
// not keep equal elements in order could swap them.
TEST_F(KnobCandidates, EqualTrimsKeepTheTableOrder) {
  showLevelTable(*calibrator, {{L, -20}, {Ls, -11}, {R, -11}});
  EXPECT_EQ(speakersOf(calibrator->knobCandidates()), (std::vector<Speaker>{Ls, R}));
}

TEST_F(KnobCandidates, NoVolumeControlRenewsTheAdviceAndTheList) {
  // Goal −20: Lrs needs −35 dB of software cut, the LFE −41 dB.
  showLevelTable(*calibrator, {{L, -20}, {C, -13}, {LFE, 31}, {Lrs, 15}});
  // A copy, not a reference: the marks below change the calibrator's rows, and these values are
  // what they are compared with.
  const auto before = calibrator->levels();
  // Rows keep the order given to showLevelTable, so index 3 is Lrs and index 2 the LFE.
  ASSERT_EQ(before[3].warnings(), std::vector<QString>{softCut("35")});
  ASSERT_EQ(before[2].warnings(), std::vector<QString>{turnDown});

  calibrator->setNoKnob(Lrs, true);
  calibrator->setNoKnob(LFE, true);
  // C needs only 7 dB of cut, too little for any advice, but enough to make it a candidate; its
  // mark shows in the list alone.
  calibrator->setNoKnob(C, true);
  EXPECT_EQ(calibrator->settings().noKnob, (std::vector<QString>{"C", "LFE", "Lrs"})) << "raw names, sorted";
  EXPECT_EQ(RoomCalibrator::Settings::load(defaults).noKnob, calibrator->settings().noKnob) << "stored at once";
  // Advice to turn down a volume control is pointless without one, so the soft cut's text goes.
  // The LFE still needs more than software can give, so its text changes instead of disappearing.
  EXPECT_TRUE(calibrator->levels()[3].warnings().empty());
  EXPECT_EQ(calibrator->levels()[2].warnings(), std::vector<QString>{inlineAttenuator});
  EXPECT_TRUE(calibrator->knobCandidates().empty());
  // A mark changes what the user is told, never the level match itself.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(calibrator->levels()[i].trimDb, before[i].trimDb);
    EXPECT_EQ(calibrator->levels()[i].goalDb, before[i].goalDb);
  }

  calibrator->setNoKnob(Lrs, false);
  calibrator->setNoKnob(LFE, false);
  calibrator->setNoKnob(C, false);
  // Once marks have been set and removed the setting holds an empty list, which is not the same as
  // an optional without a value.
  EXPECT_EQ(calibrator->settings().noKnob, std::optional<std::vector<QString>>(std::vector<QString>{}));
  EXPECT_EQ(calibrator->levels(), before);
}

// The measurement's own warnings are not the rule's: a mark renews only the advice, and keeps
// them ahead of it whatever they say, even a sentence that reads like advice.
TEST_F(KnobCandidates, NoVolumeControlKeepsTheMeasurementsWarnings) {
  const QString clipping = QString::fromUtf8("El micrófono satura incluso con el barrido al mínimo: baja su ganancia.");
  std::vector<RoomCalibrator::LevelResult> rows{{.speaker = L, .ok = true, .sensDb = -20},
                                                {.speaker = Lrs, .ok = true, .sensDb = 15}};
  // The second warning is worded exactly like the advice this row earns (goal −20, sensitivity 15,
  // so −35 dB). Renewing the advice by matching its text would remove both copies; the counts
  // below, two before the mark and one after it, show that only the rule's copy goes.
  rows[1].measurementWarnings = {clipping, softCut("35")};
  calibrator->levelAssistant().show(LevelAssistant::matched(std::move(rows), 10, {}), false);
  ASSERT_EQ(calibrator->levels()[1].warnings(), (std::vector<QString>{clipping, softCut("35"), softCut("35")}));

  calibrator->setNoKnob(Lrs, true);
  EXPECT_EQ(calibrator->levels()[1].warnings(), (std::vector<QString>{clipping, softCut("35")}));
  // Shows that the copy left over is the measurement's and not advice that stayed behind.
  EXPECT_TRUE(calibrator->levels()[1].advice.empty());
  calibrator->setNoKnob(Lrs, false);
  EXPECT_EQ(calibrator->levels()[1].warnings(), (std::vector<QString>{clipping, softCut("35"), softCut("35")}));
}

// Unlike LevelRoom in the level pass tests, this fixture does not run the measuring steps'
// preparation first, so the steps start with no recorder.
class PassesWithoutMicrophone : public CalibratorTest {
 public:
  // Runs one step of the calibrator in a job; the failure it ends with, if any.
  std::exception_ptr run(std::function<QCoro::Task<>(platform::JobToken)> step) {
    // The job writes to these two locals by reference, so it has to end before this function
    // returns; the pump below waits for that, for up to 5 seconds of the room's time.
    bool finished = false;
    std::exception_ptr failure;
    auto job = platform::Job::start(calibrator.get(), [&, step](platform::JobToken token) -> QCoro::Task<> {
      try {
        co_await step(token);
      } catch (const std::exception&) {
        failure = std::current_exception();
      }
      finished = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return finished; }, 5));
    return failure;
  }
};

TEST_F(PassesWithoutMicrophone, TheAssistantReturnsAtOnce) {
  // R needs 15 dB of cut and is a candidate, so the early return below comes from the microphone
  // and not from an empty list.
  showLevelTable(*calibrator, {{L, -20}, {R, -5}});
  ASSERT_EQ(calibrator->knobCandidates().size(), 1u);
  // A null exception_ptr converts to false: the step ended normally, without a failure.
  EXPECT_FALSE(run([this](platform::JobToken t) { return calibrator->levelAssistant().knobAssistant(t); }));
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::levels());
  EXPECT_FALSE(calibrator->assist());
  EXPECT_FALSE(engine->controls().measurement);
}

TEST_F(PassesWithoutMicrophone, TheCheckFailsAtTheFirstSpeakerItMeasures) {
  // Lrs has no output channel in this 5.1 configuration: skipped without the microphone.
  showLevelTable(*calibrator, {{Lrs, -20}, {R, -5}});
  const auto failure = run([this](platform::JobToken t) { return calibrator->levelAssistant().checkLevels(t); });
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const CalibrationFailure& f) {
    EXPECT_EQ(f.message(), QString::fromUtf8("El micrófono no está grabando."));
  }
  // The failed check leaves the speaker and the status text where it stopped. That it is R and not
  // Lrs, the first row, shows that Lrs was passed over before the microphone was needed.
  EXPECT_EQ(calibrator->current(), std::optional<Speaker>(R));
  EXPECT_EQ(calibrator->status(), QString::fromUtf8("Comprobando · ") + R.name());
  EXPECT_FALSE(calibrator->levelsChecked());

  // Neither speaker has a channel, so the same missing microphone causes no failure. The table is
  // shown as unchecked, so the true below comes from checkLevels.
  showLevelTable(*calibrator, {{Lrs, -20}, {Speaker::Rrs, -5}});
  EXPECT_FALSE(run([this](platform::JobToken t) { return calibrator->levelAssistant().checkLevels(t); }));
  EXPECT_TRUE(calibrator->levelsChecked()) << "nothing to measure";
  // Skipped speakers do not count as done.
  EXPECT_TRUE(calibrator->done().empty());
  EXPECT_FALSE(calibrator->current());
}

using ApplyLevels = CalibratorTest;

TEST_F(ApplyLevels, KeepsThePluginStatesSavedForTheBackup) {
  PluginSlot slot;
  slot.name = "Compresor";
  SpeakerConfig withPlugin = *store->config();
  withPlugin.settings[L].plugins = {slot};
  withPlugin.settings[R].delayMs = 3;
  store->setConfig(withPlugin);
  // Saving the plug-ins' states, as the coordinator does, writes them into the store.
  calibrator = std::make_unique<RoomCalibrator>(*engine, *store, [this] {
    // applyLevels has to build on the configuration as it is after this callback. With a copy
    // taken earlier, writing the trims would put the plug-in back without its state.
    SpeakerConfig c = *store->config();
    c.settings[Speaker::L].plugins[0].state = QByteArray("saved state");
    store->setConfig(c);
  }, defaults);
  // The quietest of the three is R at −14, hence trims of −4, 0 and −2.
  showLevelTable(*calibrator, {{L, -10}, {R, -14}, {Lrs, -12}});

  calibrator->applyLevels();
  const auto& config = *store->config();
  EXPECT_EQ(config.settings.at(L).plugins.at(0).state, std::optional<QByteArray>("saved state"));
  EXPECT_EQ(config.settings.at(L).trimDb, -4);
  EXPECT_EQ(config.settings.at(R).trimDb, 0);
  EXPECT_EQ(config.settings.at(R).delayMs, 3) << "only the trim changes";
  EXPECT_EQ(config.settings.at(Lrs).trimDb, -2) << "a speaker without a setting gets a default one";
  // Writing a trim does not assign an output: the new entry keeps channel 0.
  EXPECT_EQ(config.settings.at(Lrs).channel, 0);
  EXPECT_TRUE(calibrator->hasBackup());
}

TEST_F(ApplyLevels, WithoutAConfigurationWritesNothing) {
  showLevelTable(*calibrator, {{L, -10}, {R, -14}});
  store->setConfig(std::nullopt);
  EXPECT_FALSE(calibrator->applyLevels());
  // The missing configuration is noticed before the plug-ins' states are saved.
  EXPECT_EQ(pluginSaves, 0);
  EXPECT_FALSE(store->config());
}

// No row heard: nothing to write, and no backup to replace the one that undoes the last
// calibration.
TEST_F(ApplyLevels, WithNoRowHeardWritesNothingAndKeepsTheBackup) {
  // The rows go in without LevelAssistant::matched and with `ok` left at its default, as for
  // speakers that were not heard.
  std::vector<RoomCalibrator::LevelResult> rows{{.speaker = L}, {.speaker = R}};
  calibrator->levelAssistant().show(std::move(rows), false);
  const SpeakerConfig before = *store->config();
  EXPECT_FALSE(calibrator->applyLevels());
  EXPECT_EQ(pluginSaves, 0);
  EXPECT_FALSE(calibrator->hasBackup());
  EXPECT_EQ(*store->config(), before);

  // Without a main there is no goal to match, so the rule gives the LFE no entry and its trim
  // stays 0. The row is still ok, and that is what decides whether it is written.
  showLevelTable(*calibrator, {{LFE, -20}});
  EXPECT_TRUE(calibrator->applyLevels()) << "the subwoofer alone is heard: its trim 0 is written";
  EXPECT_EQ(store->config()->settings.at(LFE).trimDb, 0);
}

}  // namespace
}  // namespace ambio::test
