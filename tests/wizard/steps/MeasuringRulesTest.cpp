// What the running and position steps show while the engine measures.
#include <gtest/gtest.h>

#include "calibration/microphone/MicPattern.h"
#include "shell/kit/Theme.h"
#include "wizard/steps/MeasuringRules.h"

namespace ambio {
namespace {

using namespace MeasuringRules;

// The braces in the table fill in by position: the stage, the speakers done in the current pass,
// the points already finished, the current point, the number of points and the number of speakers.
// Changing the field order of ProgressInputs changes what each row means.
struct ProgressCase {
  const char* name;
  ProgressInputs in;
  // Kept as an exact quotient such as 7.0 / 15, so the ratio is checked apart from the rounding
  // that the percent text adds.
  double fraction;
  const char* percent;
};

// In the frequency pass the finished points count in full: with point 1 finished and 2 of 5
// speakers done at point 2 of 3, (1 × 5 + 2) / 15 is 7/15. Once point 2 is in the finished set its
// own 5 are not added again, so the result is 10/15 and not 15/15. The subwoofer rows divide by 5
// although they pass 2 speakers.
TEST(MeasuringRules, ProgressAndPercentByStage) {
  const ProgressCase cases[] = {
      {"level, 3 of 6", {Stage::level, 3, {}, 1, 3, 6}, 0.5, "50 %"},
      {"level without configuration: n = 1, capped", {Stage::level, 2, {}, 1, 3, 1}, 1.0, "100 %"},
      {"frequency, point 2 running", {Stage::frequency, 2, {1}, 2, 3, 5}, 7.0 / 15, "47 %"},
      {"frequency, point 2 finished", {Stage::frequency, 5, {1, 2}, 2, 3, 5}, 10.0 / 15, "67 %"},
      {"frequency, one point divides by n", {Stage::frequency, 2, {}, 1, 1, 4}, 0.5, "50 %"},
      {"frequency, points below 2 count as 1", {Stage::frequency, 1, {}, 1, 0, 4}, 0.25, "25 %"},
      {"frequency, an eighth", {Stage::frequency, 1, {}, 1, 2, 4}, 0.125, "13 %"},
      {"sub, 4 of 5", {Stage::sub, 4, {}, 1, 3, 2}, 0.8, "80 %"},
      {"sub, 6 capped", {Stage::sub, 6, {}, 1, 3, 2}, 1.0, "100 %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Thirds and fifteenths have no exact binary form, so the fraction is compared within a tiny
    // margin.
    EXPECT_NEAR(progress(c.in), c.fraction, 1e-12);
    EXPECT_EQ(percentText(progress(c.in)), QString::fromUtf8(c.percent));
  }
  // 0.125 is exact in binary, so this is a true tie at 12.5; rounding halves to even would give
  // 12.
  EXPECT_EQ(percentText(0.125), "13 %") << "halves away from zero";
  EXPECT_EQ(percentText(0.4667), "47 %");
}

TEST(MeasuringRules, SpeakerCount) {
  // With no configuration the count falls back to 1, which keeps the divisor in progress from
  // being zero.
  EXPECT_EQ(speakerCount(std::nullopt), 1);
  SpeakerConfig config;
  config.layout = SpeakerLayout::s51;
  // The 5.1 layout gives 6 because the LFE channel counts as a speaker.
  EXPECT_EQ(speakerCount(config), 6);
}

TEST(MeasuringRules, RunningTexts) {
  EXPECT_EQ(statusText(""), QString::fromUtf8("Preparando…"));
  EXPECT_EQ(statusText("Midiendo"), "Midiendo");
  EXPECT_EQ(stageTitle(Stage::level, 1, 3), QString::fromUtf8("Fase 1 · Nivel"));
  EXPECT_EQ(stageTitle(Stage::frequency, 2, 5), QString::fromUtf8("Punto 2 de 5"));
  // The subwoofer title leaves out the point and the number of points, unlike the frequency title.
  EXPECT_EQ(stageTitle(Stage::sub, 1, 3), "Subwoofer y frontales");
  const auto points = MicPattern::first(3);
  EXPECT_EQ(pointTitle(points, 2), "35 cm a la izquierda del centro");
  // The pattern holds points 1 to 3 here, so asking for point 4 yields an empty title instead of
  // failing.
  EXPECT_EQ(pointTitle(points, 4), "");
  EXPECT_EQ(roomCaption(std::nullopt), "Sala");
  EXPECT_EQ(roomCaption(Speaker::L), "Sonando: " + Speaker(Speaker::L).name());
}

// Symbol and fill are chosen separately: the symbol looks at done first, then at current, while
// the fill looks at current alone. A speaker that was measured and is playing again therefore has
// a tick on an accent background.
TEST(MeasuringRules, ChipLooks) {
  const auto both = chip(true, true);
  EXPECT_EQ(both.symbol, "checkmark.circle.fill") << "done wins the symbol";
  EXPECT_EQ(both.symbolColor, Theme::ok);
  EXPECT_EQ(both.fill, Theme::withOpacity(Theme::accent, 0.14)) << "the fill follows current";
  EXPECT_EQ(chip(true, false).symbol, "waveform");
  EXPECT_EQ(chip(true, false).outline, Theme::withOpacity(Theme::accent, 0.6));
  EXPECT_EQ(chip(false, false).symbol, "circle");
  EXPECT_EQ(chip(false, true).fill, Theme::raised);
  EXPECT_EQ(chip(false, false).outline, Theme::stroke);
}

// The order for the symbol is failed, then done, then current. A failed speaker is also in the
// done state here, so testing done first would give it the tick.
TEST(MeasuringRules, AFailedMeasurementNeverShowsTheTick) {
  struct Case {
    bool current, done, failed;
    const char* symbol;
    QColor color;
  };
  const Case cases[] = {
      {false, true, true, "xmark.circle.fill", Theme::danger},
      {true, true, true, "xmark.circle.fill", Theme::danger},
      {false, true, false, "checkmark.circle.fill", Theme::ok},
      {true, false, false, "waveform", Theme::accent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << c.done << c.failed);
    const auto look = chip(c.current, c.done, c.failed);
    EXPECT_EQ(look.symbol, c.symbol);
    EXPECT_EQ(look.symbolColor, c.color);
    // Failure changes the symbol and its colour but leaves the fill alone, so a failed chip that
    // is current still has the accent background.
    EXPECT_EQ(look.fill, c.current ? Theme::withOpacity(Theme::accent, 0.14) : Theme::raised);
  }
}

// The subwoofer has its reference at 50 Hz because it does not play at 1000 Hz; the other speakers
// tested, and no speaker at all, use 1000.
TEST(MeasuringRules, TheLastResponseIsNormalisedWhereItsSpeakerPlays) {
  EXPECT_EQ(lastResponseNormalizeAt(Speaker::LFE), 50);
  EXPECT_EQ(lastResponseNormalizeAt(Speaker::L), 1000);
  EXPECT_EQ(lastResponseNormalizeAt(Speaker::Rtr), 1000);
  EXPECT_EQ(lastResponseNormalizeAt(std::nullopt), 1000);
}

// Joins number and text as "1. Pon…", so that one comparison checks both the wording and the
// numbering.
QStringList texts(const std::vector<StepRow>& rows) {
  QStringList out;
  for (const auto& r : rows) out << QString::number(r.number) + ". " + r.text;
  return out;
}

TEST(MeasuringRules, StepRowsAtPointOne) {
  const auto point = pointWithId(MicPattern::first(3), 1);
  // No countdown is given, and the last row then speaks of 5 s: that is the default when the
  // setting is absent.
  const auto rows = texts(steps(Stage::level, 1, point, std::nullopt));
  // An assertion, not an expectation, because the indexing below would run past the end of a
  // shorter list.
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0], QString::fromUtf8(
                         "1. Pon el micrófono donde estaría el centro de tu cabeza al escuchar (entre las orejas)."));
  EXPECT_EQ(rows[1], QString::fromUtf8("2. Cápsula apuntando al techo y a la altura de los oídos."));
  EXPECT_TRUE(rows[3].startsWith(QString::fromUtf8("4. Primero sonará un barrido corto")));
  EXPECT_EQ(rows[4], QString::fromUtf8("5. Pulsa «Medir este punto» y sal de la zona de escucha: tienes 5 s antes de "
                                       "que empiece a sonar."));
  EXPECT_EQ(measureButtonText(1), "Empezar a medir");
}

TEST(MeasuringRules, StepRowsAtPointThreeOfAFrequencyPass) {
  // Point 7 needs the nine-point pattern and lies 10 cm above ear height, so both the move
  // instruction and the height in the second row differ from those of point 1.
  const auto point = pointWithId(MicPattern::first(9), 7);
  const auto rows = texts(steps(Stage::frequency, 7, point, std::nullopt));
  // The frequency pass has one row fewer than the level pass: there is no row about a first short
  // sweep, so the button sentence moves up to number 4.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0], QString::fromUtf8("1. Mueve el pie del micrófono al punto 7 que marca el plano."));
  EXPECT_EQ(rows[1], QString::fromUtf8("2. Cápsula apuntando al techo y 10 cm por encima de los oídos."));
  EXPECT_TRUE(rows[3].startsWith(QString::fromUtf8("4. Pulsa «Medir este punto» y sal")));
  EXPECT_TRUE(rows[3].contains(" 5 s "));
  EXPECT_EQ(measureButtonText(3), "Medir este punto");
}

// The last row depends on the countdown length: zero and negative values ask the user to keep
// still and quiet, a positive value names the seconds in which to leave.
TEST(MeasuringRules, CountdownSentence) {
  const auto point = pointWithId(MicPattern::first(3), 3);
  const QString quiet = QString::fromUtf8(
      "Pulsa «Medir este punto» y quédate quieto y en silencio, fuera de la línea entre altavoces y micrófono.");
  for (const Stage stage : {Stage::level, Stage::frequency, Stage::sub}) {
    EXPECT_EQ(steps(stage, 3, point, 0).back().text, quiet);
    EXPECT_EQ(steps(stage, 3, point, -2).back().text, quiet);
    EXPECT_TRUE(steps(stage, 3, point, 10).back().text.contains(" 10 s "));
    // The last number follows the count of rows, 4 in the frequency pass and 5 in the other two,
    // whatever the countdown is.
    EXPECT_EQ(steps(stage, 3, point, 10).back().number, stage == Stage::frequency ? 4 : 5);
  }
  // The text of a StepRow carries no number of its own, so the fourth row of the subwoofer pass
  // starts directly with its sentence.
  EXPECT_TRUE(steps(Stage::sub, 1, point, 5)[3].text.startsWith(QString::fromUtf8("Sonarán el subwoofer")));
}

TEST(MeasuringRules, PositionHeadings) {
  EXPECT_EQ(stageLine(Stage::level, 1, 3), QString::fromUtf8("FASE 1 · IGUALAR NIVELES"));
  EXPECT_EQ(stageLine(Stage::frequency, 2, 5), "PUNTO 2 DE 5");
  EXPECT_EQ(stageLine(Stage::sub, 1, 3), "ALINEAR SUBWOOFER");
  // Point 4 is not among the first three, so the lookup gives an empty optional. The heading and
  // the height line accept that, and the steps fall back to ear height.
  const auto none = pointWithId(MicPattern::first(3), 4);
  EXPECT_FALSE(none);
  EXPECT_EQ(pointHeading(none), "Siguiente punto");
  EXPECT_EQ(heightLine(none), "");
  EXPECT_EQ(steps(Stage::frequency, 4, none, 5)[1].text,
            QString::fromUtf8("Cápsula apuntando al techo y a la altura de los oídos."));
  const auto eight = pointWithId(MicPattern::first(9), 8);
  EXPECT_EQ(heightLine(eight), QString::fromUtf8("10 cm por debajo de los oídos"));
}

// The colour changes just above -90: exactly -90 is still faint. The readout compares the raw
// level with its floor before rounding, so -118.6 is shown as "-119 dBFS" while -119 itself
// becomes a dash.
TEST(MeasuringRules, MicrophoneRow) {
  EXPECT_EQ(micSymbolColor(-90), Theme::faint);
  EXPECT_EQ(micSymbolColor(-89.9), Theme::ok);
  EXPECT_EQ(micReadout(-119), QString::fromUtf8("—"));
  EXPECT_EQ(micReadout(-118.6), "-119 dBFS");
  EXPECT_EQ(micReadout(-42.2), "-42 dBFS");
}

// The arguments are done and then current, the reverse of chip. Done decides the fill first, and
// current decides the outline, so a finished point that is current is green with an accent ring.
TEST(MeasuringRules, ProgressDots) {
  EXPECT_EQ(progressDot(true, true).fill, Theme::ok);
  EXPECT_EQ(progressDot(true, true).outline, Theme::accent);
  EXPECT_EQ(progressDot(true, false).outline, Theme::stroke);
  EXPECT_EQ(progressDot(false, true).fill, Theme::accent);
  EXPECT_EQ(progressDot(false, false).fill, Theme::raised);
  EXPECT_EQ(pointsMeasured(2, 3), "2 de 3 puntos medidos");
}

}  // namespace
}  // namespace ambio
