// The demo states of the screenshot mode, and the volume-control assistant's candidates and the
// "no volume control" marks on a level table.
#include <gtest/gtest.h>

#include "calibration/workflow/CalibratorFixture.h"

namespace ambio::test {
namespace {

const Speaker L = Speaker::L, R = Speaker::R, C = Speaker::C, LFE = Speaker::LFE, Ls = Speaker::Ls,
              Lrs = Speaker::Lrs;

// Takes the cut without its sign, as the message shows it: a trim of −35 dB is written "35".
QString softCut(const char* n) {
  return QString::fromUtf8("Se atenúa ") + QString::fromUtf8(n) +
         QString::fromUtf8(" dB por software: si su amplificador tiene volumen, bájalo y ganarás resolución.");
}
const QString turnDown = QString::fromUtf8("Necesita más de −40 dB: baja el volumen de su amplificador y vuelve a medir.");
// Replaces turnDown once a speaker is marked as having no volume control, since its user cannot
// follow the other advice.
const QString inlineAttenuator =
    QString::fromUtf8("Necesita más de −40 dB y no tiene control de volumen: hace falta un atenuador en línea.");

// Reduces the rows to their speakers, so that a whole order can be compared at once.
std::vector<Speaker> speakersOf(const std::vector<RoomCalibrator::LevelResult>& rows) {
  std::vector<Speaker> list;
  for (const auto& r : rows) list.push_back(r.speaker);
  return list;
}

using Demo = CalibratorTest;

TEST_F(Demo, LevelTableRows) {
  // Mains from −20 to +20 dB: the goal is −20; the LFE's is −10.
  calibrator->previewLevels({{L, 20}, {C, -20}, {LFE, 60}, {Ls, 0}}, true);
  struct Row {
    Speaker speaker;
    double sweepDb, goalDb, trimDb, checkDb;
    std::vector<QString> warnings;
  };
  // The goal is the lowest main level, −20, and 10 dB more for the LFE. The trim is the goal minus
  // the level: L gives −20 − 20 = −40, which is still within reach and gets the software advice,
  // while the LFE would need −10 − 60 = −70, is held at −40 and is told to turn down its
  // amplifier. The sweeps equal −10 minus the level, held between −60 and −6.
  const std::vector<Row> expected{
      {L, -30, -20, -40, 0.3, {softCut("40")}},
      {C, -6, -20, 0, 0.3, {}},  // −20 − (−30) = 10, limited to −6
      {LFE, -60, -10, -40, -0.1, {turnDown}},  // −70, limited to −60
      {Ls, -10, -20, -20, 0.1, {}},
  };
  const auto& rows = calibrator->levels();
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
    EXPECT_EQ(rows[i].warnings, expected[i].warnings);
  }
  EXPECT_TRUE(calibrator->levelsChecked());
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::levels());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::level);

  // Without the check there is no checkDb at all, which differs from a measured difference of 0.
  // The new preview also replaces the former rows and clears the checked state.
  calibrator->previewLevels({{LFE, -20}}, false);
  ASSERT_EQ(calibrator->levels().size(), 1u);
  EXPECT_EQ(calibrator->levels()[0].checkDb, std::nullopt);
  EXPECT_EQ(calibrator->levels()[0].trimDb, 0) << "only the LFE: the rule gives nothing";
  EXPECT_EQ(calibrator->levels()[0].goalDb, 0);
  EXPECT_FALSE(calibrator->levelsChecked());
}

TEST_F(Demo, AssistantAndSubwoofer) {
  calibrator->previewLevels({{L, 20}, {C, -20}, {LFE, 60}, {Ls, 0}}, false);
  // The candidates here are LFE, L and Ls, because C has a trim of 0. Valid indices are therefore
  // 0 to 2, and both 3 and −1 fall outside.
  calibrator->previewKnob(3, 1);
  calibrator->previewKnob(-1, 1);
  EXPECT_EQ(calibrator->assist(), std::nullopt) << "an index beyond the candidates changes nothing";
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::levels());

  calibrator->previewKnob(1, 3.5);
  // Index 1 selects L, and the 40 matches its trim of −40 without the sign. The 3.5 is the value
  // handed to previewKnob.
  const RoomCalibrator::KnobAssist expected{{LFE, L, Ls}, 1, 40, 3.5, true};
  EXPECT_EQ(calibrator->assist(), std::optional(expected));
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::knobs());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::level);

  // The result and the choice of the alternative are set independently: the flag is kept even with
  // no result, and the next call replaces both.
  calibrator->previewSub(std::nullopt, true);
  EXPECT_FALSE(calibrator->subResult());
  EXPECT_TRUE(calibrator->subUseAlt());
  EXPECT_EQ(calibrator->stage(), RoomCalibrator::Stage::sub);
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::subResults());
  SubAlign::Result result;
  result.delayMs = 2.5;
  calibrator->previewSub(result, false);
  ASSERT_TRUE(calibrator->subResult());
  EXPECT_EQ(calibrator->subResult()->delayMs, 2.5);
  EXPECT_FALSE(calibrator->subUseAlt());
}

using KnobCandidates = CalibratorTest;

TEST_F(KnobCandidates, LfeThenCentreThenTheMostAttenuated) {
  // Goal −20 (LFE −10): trims L 0, R −9, C −7, LFE −8, Ls −12, Lrs −6 (not strictly below −6).
  calibrator->previewLevels({{L, -20}, {R, -11}, {C, -13}, {LFE, -2}, {Ls, -8}, {Lrs, -14}}, false);
  // LFE and C lead although their trims of −8 and −7 are smaller cuts than those of Ls and R. Only
  // the rest is ordered by attenuation: Ls at −12, then R at −9. L and Lrs drop out, as a trim
  // must be strictly below −6.
  EXPECT_EQ(speakersOf(calibrator->knobCandidates()), (std::vector<Speaker>{LFE, C, Ls, R}));
}

TEST_F(KnobCandidates, EqualTrimsKeepTheTableOrder) {
  // The goal is −20, so Ls and R both get −20 − (−11) = −9. With equal trims the sort must leave
  // them as the table has them, and L with a trim of 0 is no candidate.
  calibrator->previewLevels({{L, -20}, {Ls, -11}, {R, -11}}, false);
  EXPECT_EQ(speakersOf(calibrator->knobCandidates()), (std::vector<Speaker>{Ls, R}));
}

TEST_F(KnobCandidates, NoVolumeControlRenewsTheAdviceAndTheList) {
  // Goal −20: Lrs needs −35 dB of software cut, the LFE −41 dB.
  calibrator->previewLevels({{L, -20}, {C, -13}, {LFE, 31}, {Lrs, 15}}, false);
  // A copy, not a reference: setNoKnob() rewrites the rows, and the originals are needed to
  // compare the trims now and the whole table at the end.
  const auto before = calibrator->levels();
  ASSERT_EQ(before[3].warnings, std::vector<QString>{softCut("35")});
  ASSERT_EQ(before[2].warnings, std::vector<QString>{turnDown});

  // Marked in an order that is neither alphabetical nor that of the table, so the sorted list
  // expected below cannot come about by chance.
  calibrator->setNoKnob(Lrs, true);
  calibrator->setNoKnob(LFE, true);
  calibrator->setNoKnob(C, true);
  EXPECT_EQ(calibrator->settings().noKnob, (std::vector<QString>{"C", "LFE", "Lrs"})) << "raw names, sorted";
  EXPECT_EQ(RoomCalibrator::Settings::load(defaults).noKnob, calibrator->settings().noKnob) << "stored at once";
  // Lrs needs 35 dB, which software can give, so without a volume control there is nothing left to
  // advise. The LFE needs 41 dB, beyond the limit of 40, so its advice changes instead of going
  // away.
  EXPECT_TRUE(calibrator->levels()[3].warnings.empty());
  EXPECT_EQ(calibrator->levels()[2].warnings, std::vector<QString>{inlineAttenuator});
  // LFE, C and Lrs were all the candidates, at −40, −7 and −35. Once they are marked none remains,
  // while the trims and goals stay untouched, since the marks affect advice and not levels.
  EXPECT_TRUE(calibrator->knobCandidates().empty());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(calibrator->levels()[i].trimDb, before[i].trimDb);
    EXPECT_EQ(calibrator->levels()[i].goalDb, before[i].goalDb);
  }

  calibrator->setNoKnob(Lrs, false);
  calibrator->setNoKnob(LFE, false);
  calibrator->setNoKnob(C, false);
  // Removing the last mark leaves an empty list, not an absent one. The advice is worked out again
  // from the rows, so the table becomes equal to the copy taken before.
  EXPECT_EQ(calibrator->settings().noKnob, std::optional<std::vector<QString>>(std::vector<QString>{}));
  EXPECT_EQ(calibrator->levels(), before);
}

class PassesWithoutMicrophone : public CalibratorTest {
 public:
  // Runs one step of the calibrator in a job; the failure it ends with, if any.
  std::exception_ptr run(std::function<QCoro::Task<>(platform::JobToken)> step) {
    // Set after the try block, so it becomes true when the step fails with a std::exception as
    // well as when it succeeds. Any other exception leaves it false, and the wait below then
    // reports it.
    bool finished = false;
    std::exception_ptr failure;
    // The step is copied into the closure, while the two locals are captured by reference and so
    // must outlive the job's use of them. That is why run() pumps until the job has finished
    // before returning.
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
  calibrator->previewLevels({{L, -20}, {R, -5}}, false);
  // R needs −20 − (−5) = −15 and is a candidate, so the immediate return below is not due to an
  // empty list.
  ASSERT_EQ(calibrator->knobCandidates().size(), 1u);
  EXPECT_FALSE(run([this](platform::JobToken t) { return calibrator->knobAssistant(t); }));
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::levels());
  EXPECT_FALSE(calibrator->assist());
  EXPECT_FALSE(engine->controls().measurement);
}

TEST_F(PassesWithoutMicrophone, TheCheckFailsAtTheFirstSpeakerItMeasures) {
  // Lrs has no output channel in this 5.1 configuration: skipped without the microphone.
  calibrator->previewLevels({{Lrs, -20}, {R, -5}}, false);
  const auto failure = run([this](platform::JobToken t) { return calibrator->checkLevels(t); });
  ASSERT_TRUE(failure);
  try {
    // Rethrowing is the way to reach the message inside an exception_ptr. A failure of another
    // type passes this catch and fails the test.
    std::rethrow_exception(failure);
  } catch (const CalibrationFailure& f) {
    EXPECT_EQ(f.message(), QString::fromUtf8("El micrófono no está grabando."));
  }
  // The current speaker stays set after the failure. It is R, which shows that Lrs was passed over
  // without trying to measure it.
  EXPECT_EQ(calibrator->current(), std::optional<Speaker>(R));
  EXPECT_EQ(calibrator->status(), QString::fromUtf8("Comprobando · ") + R.name());
  EXPECT_FALSE(calibrator->levelsChecked());

  // With no speaker that has an output channel, the check ends normally and the table counts as
  // checked, but no speaker is listed as done.
  calibrator->previewLevels({{Lrs, -20}, {Speaker::Rrs, -5}}, false);
  EXPECT_FALSE(run([this](platform::JobToken t) { return calibrator->checkLevels(t); }));
  EXPECT_TRUE(calibrator->levelsChecked()) << "nothing to measure";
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
    // Works on a copy and stores it whole, so the store holds a newer configuration than any copy
    // taken before this callback ran.
    SpeakerConfig c = *store->config();
    c.settings[Speaker::L].plugins[0].state = QByteArray("saved state");
    store->setConfig(c);
  }, defaults);
  calibrator->previewLevels({{L, -10}, {R, -14}, {Lrs, -12}}, false);

  // The configuration to change has to be read after the plug-in states are saved. A copy taken
  // earlier would be written back without the state and lose it.
  calibrator->applyLevels();
  const auto& config = *store->config();
  EXPECT_EQ(config.settings.at(L).plugins.at(0).state, std::optional<QByteArray>("saved state"));
  // The goal is the lowest level, −14: L gets −14 − (−10) = −4, R gets 0 and Lrs gets −2.
  EXPECT_EQ(config.settings.at(L).trimDb, -4);
  EXPECT_EQ(config.settings.at(R).trimDb, 0);
  EXPECT_EQ(config.settings.at(R).delayMs, 3) << "only the trim changes";
  EXPECT_EQ(config.settings.at(Lrs).trimDb, -2) << "a speaker without a setting gets a default one";
  EXPECT_EQ(config.settings.at(Lrs).channel, 0);
  EXPECT_TRUE(calibrator->hasBackup());
}

TEST_F(ApplyLevels, WithoutAConfigurationWritesNothing) {
  calibrator->previewLevels({{L, -10}, {R, -14}}, false);
  // Removed after the table is filled, so there are levels to apply but nowhere to write them. The
  // plug-in states must not be saved either, and no configuration may be created.
  store->setConfig(std::nullopt);
  calibrator->applyLevels();
  EXPECT_EQ(pluginSaves, 0);
  EXPECT_FALSE(store->config());
}

}  // namespace
}  // namespace ambio::test
