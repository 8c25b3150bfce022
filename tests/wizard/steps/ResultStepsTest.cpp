// The levels, assistant, results and subwoofer steps on what a run in the studio produced: the
// right speakers play too loud, the user toggles a volume control, turns an amplifier down
// while the assistant listens, selects results and chooses the subwoofer's alternative.
#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>

#include "wizard/StepPicture.h"
#include "wizard/StudioRun.h"
#include "calibration/settings/CalibrationText.h"
#include "shell/app/SnapshotDemo.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ResponseChart.h"
#include "wizard/steps/KnobRules.h"
#include "wizard/steps/KnobStep.h"
#include "wizard/steps/LevelsStep.h"
#include "wizard/steps/ResultsStep.h"
#include "wizard/steps/SubResultsStep.h"

namespace ambio::test {
namespace {

// Works for any step built from a calibrator and a store. The caller owns the step and must drop
// it before those two go. It uses EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value.
template <class Step>
std::unique_ptr<Step> shown(RoomCalibrator& cal, SpeakerStore& store) {
  auto step = std::make_unique<Step>(cal, store);
  step->resize(kPhaseArea);
  step->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(step.get()));
  return step;
}

// One run feeds every section, so their order matters: each leaves the engine in the phase that
// the next one starts from, and each step shown is destroyed before the next kind is built.
TEST_F(StudioRun, ResultStepsOnARealRun) {
  install(1, 0);
  // R and Rs play 9 dB louder than the rig: the assistant has two speakers to turn down.
  world->setSpeakerVolume(2, 9);
  // Channel 6 is Rs, as channel 2 is R; the notice about two speakers and the assistant's queue of
  // two both come from this pair.
  world->setSpeakerVolume(6, 9);
  calibrator->start();
  ASSERT_TRUE(pumpUntil([&] { return phaseIs(Phase::waitingForPosition(1)); }));
  calibrator->confirmPosition();
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::levels); }));
  ASSERT_FALSE(calibrator->error());
  deliver();

  // ---- levels ----
  auto levels = shown<LevelsStep>(*calibrator, *store);
  EXPECT_EQ(levels->rowCount(), 6);
  EXPECT_TRUE(levels->summaryText().startsWith("Diferencia entre altavoces antes de ajustar:"));
  ASSERT_TRUE(levels->knobNotice());
  EXPECT_TRUE(levels->knobNotice()->startsWith("2 altavoces")) << levels->knobNotice()->toStdString();
  EXPECT_FALSE(levels->softwareNotice());

  // The toggle marks R as having no volume control; its row stays, updated in place.
  QPointer<QWidget> rowR = levels->row(Speaker::R);
  QPointer<QAbstractButton> toggleR = levels->toggle(Speaker::R);
  ASSERT_TRUE(toggleR);
  EXPECT_EQ(toggleR->text(), QString::fromUtf8("físico"));
  QTest::mouseClick(toggleR, Qt::LeftButton);
  EXPECT_TRUE(calibrator->noKnobSpeakers().contains(Speaker::R));
  EXPECT_EQ(toggleR->text(), "software") << "updated while the click is handled";
  deliver();
  EXPECT_EQ(levels->row(Speaker::R), rowR.data()) << "rows are keyed by speaker";
  ASSERT_TRUE(levels->knobNotice());
  // R has left the group to be turned by hand, so Rs alone remains and R moves to the software
  // notice with a negative correction.
  EXPECT_TRUE(levels->knobNotice()->startsWith("1 altavoces"));
  ASSERT_TRUE(levels->softwareNotice());
  EXPECT_TRUE(levels->softwareNotice()->contains("R -"));
  // The second click puts R back among the speakers with a volume control; without it the
  // assistant would have one speaker to adjust, not two.
  QTest::mouseClick(toggleR, Qt::LeftButton);
  deliver();
  EXPECT_FALSE(calibrator->noKnobSpeakers().contains(Speaker::R));
  EXPECT_FALSE(levels->softwareNotice());

  calibrator->chooseLevels(RoomCalibrator::LevelChoice::check);
  // The phase is already levels when the check is requested, so the phase alone could match at
  // once; levelsChecked() marks the end of the new pass.
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::levels) && calibrator->levelsChecked(); }));
  deliver();
  EXPECT_TRUE(levels->summaryText().contains(QString::fromUtf8("Comprobación: todos dentro de ±")));
  render(*levels, QStringLiteral("wizard-levels-checked.png"));
  levels.reset();

  // ---- assistant ----
  calibrator->chooseLevels(RoomCalibrator::LevelChoice::adjustKnobs);
  // The live reading is an optional that is empty at first. The step is built once it has a value,
  // so the instruction has a number to work from.
  ASSERT_TRUE(pumpUntil([&] { return calibrator->assist() && calibrator->assist()->liveExcessDb; }));
  auto knob = shown<KnobStep>(*calibrator, *store);
  deliver();
  EXPECT_FALSE(knob->spinnerShown());
  EXPECT_EQ(knob->headerText(), QString::fromUtf8("AJUSTAR VOLUMEN · 1 DE 2"));
  EXPECT_EQ(knob->speakerText(), QString::fromUtf8("R · ") + Speaker(Speaker::R).name());
  // R is too loud, so the instruction tells the user to turn it down.
  EXPECT_TRUE(knob->instructionText().startsWith("Baja unos")) << knob->instructionText().toStdString();
  EXPECT_EQ(knob->queueRowCount(), 2);
  // The user turns R's amplifier back to where the rest sit.
  world->setSpeakerVolume(2, 0);
  // The reading follows the amplifier with a delay, so the test waits until it lies within the
  // accepted window before it expects the approval.
  ASSERT_TRUE(pumpUntil([&] { return KnobRules::inWindow(calibrator->assist()->liveExcessDb); }, 60));
  deliver();
  EXPECT_EQ(knob->instructionText(), QString::fromUtf8("✓ Bien: déjalo así"));
  EXPECT_EQ(knob->instructionTargetColor(), Theme::ok);
  EXPECT_EQ(knob->gaugeValue(), calibrator->assist()->liveExcessDb);

  calibrator->setKnobAction(RoomCalibrator::KnobAction::next);
  // The index counts from 0, so 1 is the second speaker, shown as "2 DE 2". Waiting for a reading
  // as well makes sure that Rs is being heard.
  ASSERT_TRUE(pumpUntil(
      [&] { return calibrator->assist() && calibrator->assist()->index == 1 && calibrator->assist()->liveExcessDb; }));
  deliver();
  EXPECT_EQ(knob->headerText(), QString::fromUtf8("AJUSTAR VOLUMEN · 2 DE 2"));
  ASSERT_TRUE(QTest::qWaitFor(  // the instruction's colour has faded to its new one
      [&] {
        // A missing animation counts as finished. Without this wait the picture could catch a
        // colour halfway through its fade.
        const auto* fade = knob->findChild<QVariantAnimation*>();
        return !fade || fade->state() == QAbstractAnimation::Stopped;
      },
      2000));
  render(*knob, QStringLiteral("wizard-assistant.png"));
  world->setSpeakerVolume(6, 0);
  calibrator->setKnobAction(RoomCalibrator::KnobAction::finish);
  // When the assistant's state is gone the step is still alive and has no speaker to show, so it
  // goes back to its spinner.
  ASSERT_TRUE(pumpUntil([&] { return !calibrator->assist(); }));
  deliver();
  EXPECT_TRUE(knob->spinnerShown());
  knob.reset();

  // ---- results ----
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::levels); }));
  calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::results); }, 400));
  ASSERT_FALSE(calibrator->error());
  deliver();
  auto results = shown<ResultsStep>(*calibrator, *store);
  EXPECT_EQ(results->rowCount(), 6);
  // A speaker is already selected when the results arrive, without any click, so the detail pane
  // is filled from the start.
  ASSERT_TRUE(calibrator->selected());
  EXPECT_TRUE(results->rowSelected(*calibrator->selected()));
  EXPECT_EQ(results->detailSpeaker(), calibrator->selected());
  ASSERT_TRUE(results->detailChart());
  EXPECT_EQ(results->detailChart()->normalizeAt(), 1000);

  QPointer<QWidget> rowLfe = results->row(Speaker::LFE);
  // Clicks 4 pixels from the right edge, away from the row's texts, to show that its far end
  // reacts as well.
  QTest::mouseClick(rowLfe, Qt::LeftButton, {}, QPoint(rowLfe->width() - 4, rowLfe->height() / 2));
  deliver();
  EXPECT_EQ(calibrator->selected(), std::optional<Speaker>(Speaker::LFE)) << "the whole row answers";
  EXPECT_EQ(results->row(Speaker::LFE), rowLfe.data()) << "the clicked row is not rebuilt";
  EXPECT_TRUE(results->rowSelected(Speaker::LFE));
  EXPECT_EQ(results->detailSpeaker(), std::optional<Speaker>(Speaker::LFE));
  // The reference moves from 1000 to 50 with the selection, so the subwoofer's curve is scaled
  // where it plays.
  EXPECT_EQ(results->detailChart()->normalizeAt(), 50);

  QTest::mouseClick(results->row(Speaker::C), Qt::LeftButton);
  deliver();
  EXPECT_FALSE(results->rowSelected(Speaker::LFE));
  EXPECT_TRUE(results->detailTexts().join('\n').contains("SNR "));
  render(*results, QStringLiteral("wizard-results.png"));
  results.reset();

  // ---- subwoofer ----
  calibrator->startSubAlignment();
  ASSERT_TRUE(pumpUntil([&] { return phaseIs(Phase::waitingForPosition(1)); }));
  calibrator->confirmPosition();
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::subResults); }, 300));
  ASSERT_TRUE(calibrator->subResult());
  auto sub = shown<SubResultsStep>(*calibrator, *store);
  deliver();
  EXPECT_FALSE(sub->spinnerShown());
  EXPECT_TRUE(sub->figureTexts().contains("Retardo del subwoofer"));
  // Whether this run yields an alternative is left open; the switch has to be there exactly when
  // the result has one.
  EXPECT_EQ(sub->altSwitch() != nullptr, calibrator->subResult()->alt.has_value());
  render(*sub, QStringLiteral("wizard-sub-results.png"));

  // The same measurement with an alternative of delaying the mains.
  SubAlign::Result withAlt = *calibrator->subResult();
  // Derived from the measured result so that the two differ visibly: opposite polarity, 4.5 ms for
  // the mains, and a better score held at 1.0, so 0.9 would give 1.0 and not 1.1.
  withAlt.alt = SubAlign::Alternative{0, 4.5, !withAlt.inverted, std::min(1.0, withAlt.after + 0.2), withAlt.sumAfter};
  // Raises the whole curve by 1, because an exact copy would lie hidden under the other one in the
  // picture.
  for (double& v : withAlt.alt->sumAfter) v += 1;
  // The last argument puts the alternative in use, which is why the switch starts out checked.
  SnapshotDemo::previewSub(*calibrator, withAlt, true);
  deliver();
  ASSERT_TRUE(sub->altSwitch());
  EXPECT_TRUE(sub->altSwitch()->isChecked());
  EXPECT_TRUE(sub->mainsRowShown());
  EXPECT_FALSE(sub->alreadyAlignedShown());
  EXPECT_TRUE(sub->figureTexts().contains("+4.5 ms"));
  render(*sub, QStringLiteral("wizard-sub-results-alternative.png"));

  QPointer<QAbstractButton> toggle = sub->altSwitch();
  QTest::mouseClick(toggle, Qt::LeftButton);
  // The engine's choice changes during the click itself; the row for the mains is checked after
  // deliver().
  EXPECT_FALSE(calibrator->subUseAlt());
  deliver();
  EXPECT_EQ(sub->altSwitch(), toggle.data()) << "the switch is kept";
  EXPECT_FALSE(sub->mainsRowShown());
  render(*sub, QStringLiteral("wizard-sub-results-without-alternative.png"));

  // Switches the alternative on again, so that it is the solution applied and the one that stays
  // on view.
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(calibrator->subUseAlt());
  calibrator->applySubAlignment();
  deliver();
  EXPECT_TRUE(calibrator->applied());
  EXPECT_FALSE(sub->altSwitch()->isEnabled()) << "the applied solution stays shown";
}

// A sweep lost at point 1 (Ls's amplifier silent for it): Ls's row is not shown as a normal one.
// Its distance and delay read "—" beside the warning sign, and its pane says its delay is kept.
TEST_F(StudioRun, ALostSweepShowsItsWarningAndNoDelay) {
  // Three points, so that losing the sweep at point 1 still leaves Ls with measurements and a row
  // in the results.
  install(3, 0);
  calibrator->start();
  // Remembers the last state set, so the volume is changed on entering and leaving the sweep and
  // not on every turn of the loop.
  bool silenced = false;
  const auto user = [&] {
    const auto& c = *calibrator;
    if (c.phase().kind() == Phase::Kind::waitingForPosition) calibrator->confirmPosition();
    if (c.phase().kind() == Phase::Kind::levels) calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
    // All three conditions matter: the level pass has to hear Ls normally, and so do points 2 and
    // 3, so that a single sweep is lost.
    const bool silence = c.stage() == RoomCalibrator::Stage::frequency && c.position() == 1 && c.current() == Speaker::Ls;
    // Channel 5 is Ls. At -120 dB its sweep is as good as silent, and 0 restores it once another
    // speaker plays.
    if (silence != silenced) world->setSpeakerVolume(5, silence ? -120 : 0);
    silenced = silence;
  };
  // Ends at the results or, after an error, at an idle setup phase, so a failed run reaches the
  // error check below without using up the limit.
  ASSERT_TRUE(pumpUntil([&] { return kindIs(Phase::Kind::results) || (kindIs(Phase::Kind::setup) && !calibrator->busy()); },
                        400, user));
  ASSERT_FALSE(calibrator->error()) << calibrator->error()->toStdString();
  ASSERT_TRUE(calibrator->captures().contains(Speaker::Ls));
  // The first capture belongs to point 1. This proves that the silence took effect; otherwise the
  // checks on the warning would test an ordinary run.
  ASSERT_FALSE(isUsable(calibrator->captures().at(Speaker::Ls).front())) << "the sweep at point 1 was lost";
  deliver();

  auto results = shown<ResultsStep>(*calibrator, *store);
  const QString dash = QString::fromUtf8("—");
  const QStringList ls = results->rowTexts(Speaker::Ls);
  // Exactly two dashes: one for the distance and one for the delay. More would mean that other
  // values of the row were lost too.
  EXPECT_EQ(ls.count(dash), 2) << ls.join(" | ").toStdString();
  EXPECT_TRUE(results->rowWarned(Speaker::Ls));
  EXPECT_FALSE(results->rowTexts(Speaker::L).contains(dash));
  // Selecting Ls opens its pane and also makes it the selected row for the drawing checks below.
  QTest::mouseClick(results->row(Speaker::Ls), Qt::LeftButton);
  deliver();
  EXPECT_TRUE(results->detailTexts().contains(arrivalNotMeasured()));
  render(*results, QStringLiteral("wizard-results-lost-sweep.png"));

  // Each warned row draws its sign at its trailing end, the selected row's too, in the grab and on
  // the window the screen shows; a row without warnings draws none.
  const QImage grabbed = uitest::grab(*results, kPhaseArea);
  // Reads the pixels from the screen, because a widget drawn into an image can differ from what
  // its window shows.
  const QImage onScreen = results->screen()->grabWindow(results->winId()).toImage();
  for (const auto& r : calibrator->results()) {
    const QWidget* row = results->row(r.speaker);
    ASSERT_TRUE(row);
    // A strip 30 pixels wide at the row's right end, moved into the step's coordinates because
    // both images cover the whole step.
    const QRect trailing(row->mapTo(results.get(), QPoint(row->width() - 30, 0)), QSize(30, row->height()));
    const bool warned = results->rowWarned(r.speaker);
    // Compared for equality, so a sign drawn on a row without warnings fails just as a missing one
    // does.
    EXPECT_EQ(uitest::anyNear(grabbed, trailing, Theme::warn, 8), warned) << r.speaker.rawValue().toStdString();
    EXPECT_EQ(uitest::anyNear(onScreen, trailing, Theme::warn, 8), warned) << r.speaker.rawValue().toStdString();
  }
}

}  // namespace
}  // namespace ambio::test
