// A whole room calibration done from the window, as a user does it: "Calibrar sala" in the
// header, the microphone, three points and no countdown in the setup step, each point
// confirmed, the level pass, the frequency pass, a speaker selected in the results, "Aplicar
// calibración", "Deshacer", and the subwoofer alignment from the results' footer. The stored
// configuration must hold what the room really is.
#include <QComboBox>
#include <QLabel>

#include "WindowRunFixture.h"
#include "calibration/RoomCalibrator.h"
#include "shell/kit/ProButtonStyle.h"
#include "support/LayoutOnOutputs.h"
#include "wizard/SegmentedPicker.h"
#include "wizard/WizardHeader.h"
#include "wizard/steps/PositionStep.h"
#include "wizard/steps/ResultsStep.h"
#include "wizard/steps/SettingsForm.h"
#include "wizard/steps/SubResultsStep.h"

namespace ambio::test {
namespace {

const QString kPolarityWarning =
    QString::fromUtf8("Polaridad invertida respecto al resto: revisa el cable (+/−) de este altavoz.");

// The room of calibration-51.json with its subwoofer wired the wrong way round.
hw::Rig roomWithInvertedSubwoofer() {
  auto rig = roomRig();
  roomSpeaker(rig, Speaker::LFE).invert = true;
  return rig;
}

// What the user has before calibrating: the 5.1 layout on the interface's six outputs, with an
// older calibration's trims, delays and bands, and the subwoofer's own settings.
SpeakerConfig earlierConfig() {
  SpeakerConfig config = test::layoutOnOutputs("iface", SpeakerLayout::s51);
  config.targetCurve = TargetCurve::flat;
  auto& l = config.settings[Speaker::L];
  l.trimDb = -1.5;
  l.delayMs = 2.25;
  EQBand band;
  band.freq = 250;
  band.gainDb = -3;
  band.q = 2;
  l.eq = {band};
  config.settings[Speaker::C].trimDb = -4;
  config.settings[Speaker::Ls].eqEnabled = false;
  config.settings[Speaker::LFE].delayMs = 1;
  return config;
}

class WholeCalibration : public WindowRun {
 protected:
  RoomCalibrator& engine() const { return wizard()->calibrator(); }
  const SpeakerConfig& stored() const { return *app->speakers().config(); }
  const RoomCalibrator::SpeakerResult& result(Speaker speaker) const {
    for (const auto& r : engine().results())
      if (r.speaker == speaker) return r;
    throw std::runtime_error("no result for the speaker");
  }
  // The configuration as a later launch reads it back.
  SpeakerConfig persisted() { return SpeakerStore(defaults).config().value_or(SpeakerConfig{}); }

  // Waits for the position step of point `n`, then presses its button, whose text is `label`;
  // with a `picture` name, the step is kept as a picture first.
  bool measurePoint(int n, const QString& label, const QString& picture = {}) {
    PositionStep* step = nullptr;
    if (!pumpUntil([&] { return (step = shown<PositionStep>(wizard(), [n](auto& s) { return s.position() == n; })); }))
      return false;
    EXPECT_EQ(step->measureButton()->text(), label);
    if (!picture.isEmpty()) savePicture(picture);
    QTest::mouseClick(step->measureButton(), Qt::LeftButton);
    return true;
  }
  bool chipActive(const QString& title) const {
    for (const auto& chip : wizard()->header()->chips())
      if (chip.title == title) return chip.active;
    return false;
  }
};

TEST_F(WholeCalibration, FromTheHeaderButtonToAnAlignedSubwoofer) {
  const SpeakerConfig before = earlierConfig();
  ASSERT_NO_FATAL_FAILURE(launch(roomWithInvertedSubwoofer(), before));
  // The user's last calibration used five points.
  RoomCalibrator::Settings last;
  last.positions = 5;
  last.save(defaults);

  // ---- the header opens the wizard ----
  QAbstractButton* calibrate = shownButton(&mainView(), QStringLiteral("Calibrar sala"));
  ASSERT_TRUE(calibrate);
  ASSERT_TRUE(calibrate->isEnabled());
  QTest::mouseClick(calibrate, Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] { return wizard() && wizard()->isVisible(); }));
  EXPECT_TRUE(mainView().showCalibration());
  EXPECT_TRUE(chipActive(QStringLiteral("1 Preparar")));

  // ---- setup: the USB microphone and three points ----
  SettingsForm* form = shown<SettingsForm>(wizard());
  ASSERT_TRUE(form);
  QComboBox* mic = form->micPicker();
  const int usb = mic->findText(QStringLiteral("Micrófono USB"), Qt::MatchStartsWith);
  ASSERT_GT(usb, 0) << "the microphone is offered";
  mic->setFocus();
  for (int i = mic->currentIndex(); i < usb; ++i) QTest::keyClick(mic, Qt::Key_Down);
  EXPECT_EQ(engine().settings().micUID, std::optional<QString>(QStringLiteral("mic-usb")));
  EXPECT_TRUE(pumpUntil([&] { return form->micReadout()->text().endsWith(QStringLiteral("dBFS")); }, 10))
      << "the meter hears the room through the microphone";
  SegmentedPicker* points = form->pointsPicker();
  const int three = static_cast<int>(points->options().indexOf(QStringLiteral("3")));
  ASSERT_GE(three, 0);
  QTest::mouseClick(points, Qt::LeftButton, {}, points->segmentCentre(three));
  EXPECT_EQ(engine().settings().positions, 3);
  // The user stays still beside the microphone: no countdown before each point.
  SegmentedPicker* countdown = form->countdownPicker();
  const int none = static_cast<int>(countdown->options().indexOf(QStringLiteral("No")));
  ASSERT_GE(none, 0);
  QTest::mouseClick(countdown, Qt::LeftButton, {}, countdown->segmentCentre(none));
  EXPECT_EQ(engine().countdownSeconds(), 0);
  savePicture(QStringLiteral("e2e-wizard-setup.png"));
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Empezar calibración")));

  // ---- point 1, the level pass, then points 2 and 3 ----
  ASSERT_TRUE(measurePoint(1, QStringLiteral("Empezar a medir")));
  ASSERT_TRUE(pumpUntil([&] { return shownButton(wizard(), QStringLiteral("Continuar: frecuencia y retardo")); }))
      << engine().error().value_or(QString()).toStdString();
  EXPECT_TRUE(chipActive(QStringLiteral("2 Nivel")));
  savePicture(QStringLiteral("e2e-wizard-levels.png"));
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Continuar: frecuencia y retardo")));
  for (const int point : {2, 3}) {
    ASSERT_TRUE(measurePoint(point, QStringLiteral("Medir este punto"), point == 2 ? QStringLiteral("e2e-wizard-point-2.png")
                                                                                 : QString()))
        << "point " << point;
    EXPECT_TRUE(chipActive(QStringLiteral("3 Frecuencia")));
  }

  // ---- the results ----
  ResultsStep* results = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (results = shown<ResultsStep>(wizard())); }, 240))
      << engine().error().value_or(QString()).toStdString();
  ASSERT_FALSE(engine().error()) << engine().error()->toStdString();
  EXPECT_EQ(engine().donePositions(), (std::set<int>{1, 2, 3}));
  EXPECT_TRUE(chipActive(QStringLiteral("4 Resultados")));
  EXPECT_EQ(results->rowCount(), 6);
  // The user looks at the surround right, which the room has wired inverted.
  QTest::mouseClick(results->row(Speaker::Rs), Qt::LeftButton);
  EXPECT_EQ(engine().selected(), std::optional<Speaker>(Speaker::Rs));
  EXPECT_TRUE(pumpUntil([&] { return results->rowSelected(Speaker::Rs); }, 10));
  EXPECT_EQ(results->detailSpeaker(), std::optional<Speaker>(Speaker::Rs));
  EXPECT_TRUE(results->detailTexts().contains(kPolarityWarning)) << results->detailTexts().join(" | ").toStdString();
  savePicture(QStringLiteral("e2e-wizard-results.png"));

  // ---- applied: what the room really is ----
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Aplicar calibración")));
  ASSERT_TRUE(engine().applied());
  const SpeakerConfig calibrated = stored();
  for (const auto& t : kMains) {
    SCOPED_TRACE(t.speaker.rawValue().toStdString());
    const auto& r = result(t.speaker);
    const auto& s = calibrated.settings.at(t.speaker);
    const auto& was = before.settings.at(t.speaker);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(s.delayMs, (kLatestM - t.distanceM) / kMetresPerMs, 0.1);
    EXPECT_NEAR(s.trimDb, kQuietestDb - t.gainDb, 0.3);
    EXPECT_EQ(s.invert, was.invert) << "a polarity is reported, never changed";
    EXPECT_EQ(std::ranges::count(r.warnings, kPolarityWarning), t.inverted ? 1 : 0);
    EXPECT_EQ(s.eq, r.bands);
    EXPECT_FALSE(s.eq.empty()) << "every main speaker colours the room";
    EXPECT_LE(s.eq.size(), 8u);
    EXPECT_TRUE(s.eqEnabled);
    EXPECT_EQ(s.channel, was.channel);
    EXPECT_EQ(s.mute, was.mute);
  }
  const auto& sub = result(Speaker::LFE);
  ASSERT_TRUE(sub.ok);
  EXPECT_EQ(calibrated.settings.at(Speaker::LFE).delayMs, sub.delayMs);
  EXPECT_EQ(calibrated.settings.at(Speaker::LFE).eq, sub.bands);
  EXPECT_EQ(calibrated.targetCurve, std::optional<TargetCurve>(engine().settings().target));
  EXPECT_EQ(persisted(), calibrated) << "stored for the next launch";
  EXPECT_TRUE(shownButton(wizard(), QStringLiteral("Deshacer")));
  EXPECT_TRUE(shownButton(wizard(), QStringLiteral("Cerrar")));
  EXPECT_FALSE(shownButton(wizard(), QStringLiteral("Aplicar calibración")));

  // ---- undone: the earlier configuration, exactly ----
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Deshacer")));
  EXPECT_FALSE(engine().applied());
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(persisted(), before);

  // ---- applied again, then the subwoofer aligned from the results' footer ----
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Aplicar calibración")));
  EXPECT_EQ(stored(), calibrated) << "the same results, applied again";
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Siguiente: alinear subwoofer")));
  ASSERT_TRUE(measurePoint(1, QStringLiteral("Empezar a medir")));
  EXPECT_TRUE(chipActive(QStringLiteral("Alinear subwoofer")));
  SubResultsStep* subStep = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (subStep = shown<SubResultsStep>(wizard())) && !subStep->spinnerShown(); }, 240))
      << engine().error().value_or(QString()).toStdString();
  ASSERT_TRUE(engine().subResult());
  const SubAlign::Result proposal = *engine().subResult();
  EXPECT_FALSE(proposal.alt) << "the subwoofer is near enough to be delayed";
  EXPECT_TRUE(proposal.inverted) << "the room's subwoofer is wired inverted";
  EXPECT_EQ(proposal.currentDelayMs, calibrated.settings.at(Speaker::LFE).delayMs);
  EXPECT_FALSE(proposal.currentInverted);
  EXPECT_GT(proposal.after, proposal.before);
  EXPECT_TRUE(subStep->figureTexts().contains(QString::asprintf("%.1f ms", proposal.delayMs)));
  savePicture(QStringLiteral("e2e-wizard-subwoofer.png"));
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Aplicar alineación")));
  EXPECT_TRUE(engine().applied());
  SpeakerConfig aligned = calibrated;
  aligned.settings[Speaker::LFE].delayMs = proposal.delayMs;
  aligned.settings[Speaker::LFE].invert = proposal.inverted;
  EXPECT_EQ(stored(), aligned) << "only the subwoofer's delay and polarity change";
  EXPECT_EQ(persisted(), aligned);

  // ---- closed: the programme plays through the new chain ----
  ASSERT_TRUE(clickWhenShown(QStringLiteral("Cerrar")));
  ASSERT_TRUE(pumpUntil([&] { return !wizard(); }));
  EXPECT_FALSE(mainView().showCalibration());
  EXPECT_FALSE(app->audio().output().isMeasuring());
  EXPECT_TRUE(app->audio().output().controls().chain);
}

}  // namespace
}  // namespace ambio::test
