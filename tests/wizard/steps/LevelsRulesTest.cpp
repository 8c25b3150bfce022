// What the levels step shows: summary, bars, cell colours, toggle and notices.
#include <gtest/gtest.h>

#include "shell/kit/Theme.h"
#include "wizard/steps/LevelsRules.h"

namespace ambio {
namespace {

using namespace LevelsRules;

// Builds a result around a goal of 70, so deviation is how far the measured sensitivity lies above
// it; trim is set separately and does not follow from it.
LevelResult row(Speaker s, bool ok, double deviation, std::optional<double> check = std::nullopt, double trim = 0) {
  LevelResult r{.speaker = s};
  r.ok = ok;
  r.sensDb = 70 + deviation;
  r.goalDb = 70;
  r.checkDb = check;
  r.trimDb = trim;
  return r;
}

TEST(LevelsRules, Summary) {
  const std::vector<LevelResult> none = {row(Speaker::L, false, 3)};
  // With no successful row there is nothing to compare and the summary is empty; a single one
  // differs from itself by 0 dB.
  EXPECT_EQ(summary(none, false), "");
  EXPECT_EQ(summary(std::vector{row(Speaker::L, true, 2)}, false),
            "Diferencia entre altavoces antes de ajustar: 0 dB.");
  // The spread is the highest less the lowest deviation, 4.2 − (−2.9) = 7.1, shown as 7. The
  // failed centre is left out, or its 20 would widen the spread and its check of 5 would replace
  // the ±0.8, the largest absolute check of the other two.
  const std::vector<LevelResult> two = {row(Speaker::L, true, 4.2, 0.4), row(Speaker::R, true, -2.9, -0.8),
                                        row(Speaker::C, false, 20, 5)};
  EXPECT_EQ(summary(two, false), "Diferencia entre altavoces antes de ajustar: 7 dB.");
  EXPECT_EQ(summary(two, true), QString::fromUtf8("Diferencia entre altavoces antes de ajustar: 7 dB. Comprobación: "
                                                  "todos dentro de ±0.8 dB."));
  const std::vector<LevelResult> unchecked = {row(Speaker::L, true, 4.2), row(Speaker::R, true, -2.9)};
  // Asking for the check adds no sentence when none of the rows has been checked.
  EXPECT_EQ(summary(unchecked, true), "Diferencia entre altavoces antes de ajustar: 7 dB.");
}

struct BarCase {
  double v;
  double left, width, valueX;
  QColor fill;
};

TEST(LevelsRules, BarGeometryAndColour) {
  // The scale is 7.5 pixels per dB with zero at 75, so the bar has room for −10 to +30 dB and is
  // clamped beyond. Zero still gets a width of 2 to stay visible. The number stands 4 after the
  // right end, 82.5 + 4 = 86.5 for +1, but no further than 266. Green is strictly inside ±1: −0.99
  // has it, −1 and 1 do not.
  const BarCase cases[] = {
      {0, 75, 2, 79, Theme::ok},
      {1, 75, 7.5, 86.5, Theme::withOpacity(Theme::accent, 0.7)},
      {-1, 67.5, 7.5, 79, Theme::warn},
      {-0.99, 67.575, 7.425, 79, Theme::ok},
      {-10, 0, 75, 79, Theme::warn},
      {-25, 0, 75, 79, Theme::warn},
      {30, 75, 225, 266, Theme::withOpacity(Theme::accent, 0.7)},
      {45, 75, 225, 266, Theme::withOpacity(Theme::accent, 0.7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    const Bar b = bar(c.v);
    EXPECT_NEAR(b.left, c.left, 1e-9);
    EXPECT_NEAR(b.width, c.width, 1e-9);
    EXPECT_NEAR(b.valueX, c.valueX, 1e-9);
    EXPECT_DOUBLE_EQ(b.zeroX, 75);
    EXPECT_EQ(b.fill, c.fill);
  }
  EXPECT_EQ(bar(0).value, "+0.0");
  EXPECT_EQ(bar(-2.94).value, "-2.9");
}

TEST(LevelsRules, CellThresholds) {
  EXPECT_EQ(trimColor(0), Theme::text);
  EXPECT_EQ(trimColor(0.5), Theme::warn);
  EXPECT_EQ(trimText(-3), "-3.0 dB");
  EXPECT_EQ(snrColor(30), Theme::dim);
  // 30 itself is still good.
  EXPECT_EQ(snrColor(29.9), Theme::warn);
  EXPECT_EQ(sweepText(-20), "-20 dBFS");
  EXPECT_EQ(check(std::nullopt).text, QString::fromUtf8("—"));
  EXPECT_EQ(check(std::nullopt).color, Theme::faint);
  // The tolerance of ±1 dB includes its limits and is tested on the unrounded value.
  EXPECT_EQ(check(1.0).color, Theme::ok);
  EXPECT_EQ(check(-1.0).symbol, "checkmark.circle.fill");
  EXPECT_EQ(check(1.05).color, Theme::warn);
  EXPECT_EQ(check(1.05).symbol, "exclamationmark.triangle.fill");
  EXPECT_EQ(check(1.05).text, "+1.1 dB");
  LevelResult failed = row(Speaker::C, false, 0);
  EXPECT_EQ(failureText(failed), QString::fromUtf8("sin señal"));
  failed.measurementWarnings = {"No se oye.", "Otra."};
  // The first measurement warning replaces the general text; the second is not shown here.
  EXPECT_EQ(failureText(failed), QString::fromUtf8("No se oye."));
}

TEST(LevelsRules, Toggle) {
  // True means that the speaker has no volume knob, so its level is set in software.
  EXPECT_EQ(toggle(true).text, "software");
  EXPECT_EQ(toggle(true).textColor, Theme::height);
  EXPECT_EQ(toggle(false).text, QString::fromUtf8("físico"));
  EXPECT_EQ(toggle(false).fill, Theme::well);
  EXPECT_TRUE(toggle(false).tooltip.startsWith("Clic si este altavoz no tiene"));
}

TEST(LevelsRules, SoftwareNoticeListsCutsBeyondHalfADecibel) {
  const std::set<Speaker> noKnob = {Speaker::L, Speaker::R, Speaker::C};
  EXPECT_EQ(softwareNotice(std::vector{row(Speaker::L, true, 0, {}, -0.5)}, noKnob), std::nullopt);
  // Three rows drop out for different reasons: −0.5 is not beyond the limit, R failed, and Ls is
  // not in the set of speakers without a knob. L at −0.6 and C at −2 remain.
  EXPECT_EQ(softwareNotice(std::vector{row(Speaker::L, true, 0, {}, -0.6), row(Speaker::R, false, 0, {}, -3),
                                       row(Speaker::C, true, 0, {}, -2), row(Speaker::Ls, true, 0, {}, -8)},
                           noKnob),
            QString::fromUtf8("Ajustados por software (sin control de volumen físico): L -0.6 dB · C -2.0 dB"));
}

TEST(LevelsRules, KnobNoticeAndWarnings) {
  EXPECT_EQ(knobNotice({}), std::nullopt);
  // The rows carry deviations of 9 and 8 with a trim of 0, so the notice goes by the level over
  // the goal, not by the trim.
  const auto notice = knobNotice(std::vector{row(Speaker::LFE, true, 9), row(Speaker::C, true, 8)});
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->startsWith(QString::fromUtf8("2 altavoces se atenúan más de 6 dB por software (LFE, C). Si")));
  LevelResult a = row(Speaker::L, true, 0), b = row(Speaker::R, false, 0);
  a.measurementWarnings = {"uno"};
  b.measurementWarnings = {"dos", "tres"};
  b.advice = {{LevelAdvice::Kind::tooQuiet, 13}};
  // Failed rows are included. Texts keep the order of the rows, with a row's measurement warnings
  // before its advice; the 13 stored in the advice does not appear in its sentence.
  EXPECT_EQ(warnings(std::vector{a, b}),
            (std::vector<QString>{"L: uno", "R: dos", "R: tres",
                                  QString::fromUtf8("R: Suena demasiado bajo incluso con +12 dB: sube su amplificador.")}));
}

}  // namespace
}  // namespace ambio
