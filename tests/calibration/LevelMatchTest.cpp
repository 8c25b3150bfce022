// The level-matching rule on its exact limits (−40, −30, 0.5 and 12 dB of change), its advice
// texts and their order, and the rounding of trims; the sweep level search's rule.
#include <gtest/gtest.h>

#include <cmath>

#include "calibration/microphone/SweepMeasurement.h"
#include "calibration/signal/LevelMatch.h"

namespace ambio {
namespace {

// Expected when the change needed goes past −40 dB and the speaker is not in noKnob. The test
// compares whole strings, so a reworded advice text in the rule must be reworded here too.
const QString turnDown = QString::fromUtf8("Necesita más de −40 dB: baja el volumen de su amplificador y vuelve a medir.");
const QString inlineAttenuator =
    QString::fromUtf8("Necesita más de −40 dB y no tiene control de volumen: hace falta un atenuador en línea.");
const QString tooQuiet = QString::fromUtf8("Suena demasiado bajo incluso con +12 dB: sube su amplificador.");
// `n` is the cut in whole decibels, cut short rather than rounded: a change of −35.7 dB reads
// "35", although the trim beside it is −35.5.
QString softCut(const char* n) {
  return QString::fromUtf8("Se atenúa ") + QString::fromUtf8(n) +
         QString::fromUtf8(" dB por software: si su amplificador tiene volumen, bájalo y ganarás resolución.");
}
// `x` carries one decimal and comes from the change before it is rounded to a trim: in
// PlusPoint6_AdviceAndHalfTrim the text says "0.6" while the trim is 0.5.
QString softGain(const char* x) {
  return QString::fromUtf8("Se sube ") + QString::fromUtf8(x) +
         QString::fromUtf8(" dB por software (resta margen): mejor subir su amplificador.");
}

struct Expected {
  Speaker speaker;
  double trimDb;
  double goalDb;
  std::vector<QString> warnings;
};

// The cases below fill these fields by position, so a new field belongs at the end or every case
// has to change.
struct Case {
  const char* name;
  std::vector<std::pair<Speaker, double>> sensitivities;
  double lfeOffsetDb;
  std::set<Speaker> noKnob;
  std::vector<Expected> expected;  // every entry of the result
};

class MatchLevels : public ::testing::TestWithParam<Case> {};

TEST_P(MatchLevels, GivesTrimsGoalsAndAdvice) {
  const Case& c = GetParam();
  const auto result = matchLevels(c.sensitivities, c.lfeOffsetDb, c.noKnob);
  // With the sizes equal and each expected speaker found below, a surplus entry in the result
  // cannot go unnoticed.
  ASSERT_EQ(result.size(), c.expected.size());
  for (const auto& e : c.expected) {
    const auto it = result.find(e.speaker);
    ASSERT_NE(it, result.end()) << e.speaker.rawValue().toStdString();
    EXPECT_EQ(it->second.trimDb, e.trimDb) << e.speaker.rawValue().toStdString();
    // −0 == 0 holds for doubles, so the equality above would accept a negative zero; only the sign
    // bit tells them apart.
    EXPECT_FALSE(std::signbit(it->second.trimDb) && it->second.trimDb == 0) << "−0 written as 0";
    EXPECT_EQ(it->second.goalDb, e.goalDb) << e.speaker.rawValue().toStdString();
    EXPECT_EQ(texts(it->second.advice), e.warnings) << e.speaker.rawValue().toStdString();
  }
}

const Speaker L = Speaker::L, R = Speaker::R, C = Speaker::C, LFE = Speaker::LFE, Ls = Speaker::Ls;

// The mains' goal is the quietest main, but no lower than 40 dB under the loudest: 0 and −45 give
// −40, not −45. The LFE's goal is that plus the offset, −18 + 10 = −8 in the first case. The trim
// is goal minus sensitivity, rounded to half decibels and held between −40 and 12. Advice follows
// the unrounded change: an LFE at −20.1 needs 12.1 dB, so its trim stays at 12 and the text
// becomes tooQuiet.
INSTANTIATE_TEST_SUITE_P(
    Limits, MatchLevels,
    ::testing::Values(
        Case{"ToTheQuietestMain_LfeAtPlus12", {{L, -10}, {R, -14}, {C, -18}, {LFE, -20}}, 10, {},
             {{L, -8, -18, {}}, {R, -4, -18, {}}, {C, 0, -18, {}}, {LFE, 12, -8, {softGain("12.0")}}}},
        Case{"LfeJustBeyondPlus12", {{L, -18}, {LFE, -20.1}}, 10, {},
             {{L, 0, -18, {}}, {LFE, 12, -8, {tooQuiet}}}},
        Case{"LfeOffsetZero", {{L, -18}, {LFE, -20}}, 0, {}, {{L, 0, -18, {}}, {LFE, 2, -18, {softGain("2.0")}}}},
        Case{"SpreadOver40_GoalIs40BelowLoudest", {{L, 0}, {R, -45}}, 10, {},
             {{L, -40, -40, {softCut("40")}}, {R, 5, -40, {softGain("5.0")}}}},
        Case{"Minus30Exactly_NoAdvice", {{L, 0}, {R, -30}}, 10, {}, {{L, -30, -30, {}}, {R, 0, -30, {}}}},
        Case{"SoftwareCutTruncated", {{L, 0}, {R, -35.7}}, 10, {},
             {{L, -35.5, -35.7, {softCut("35")}}, {R, 0, -35.7, {}}}},
        Case{"SoftwareCutWithoutKnob_NoAdvice", {{L, 0}, {R, -35.7}}, 10, {L},
             {{L, -35.5, -35.7, {}}, {R, 0, -35.7, {}}}},
        Case{"LfeBeyondMinus40", {{L, 0}, {LFE, 50.2}}, 10, {}, {{L, 0, 0, {}}, {LFE, -40, 10, {turnDown}}}},
        Case{"LfeBeyondMinus40WithoutKnob", {{L, 0}, {LFE, 50.2}}, 10, {LFE},
             {{L, 0, 0, {}}, {LFE, -40, 10, {inlineAttenuator}}}},
        Case{"LfeAtMinus40Exactly", {{L, 0}, {LFE, 50}}, 10, {}, {{L, 0, 0, {}}, {LFE, -40, 10, {softCut("40")}}}},
        Case{"PlusHalfExactly_NoAdvice", {{L, 0}, {R, -40.5}}, 10, {},
             {{L, -40, -40, {softCut("40")}}, {R, 0.5, -40, {}}}},
        Case{"PlusPoint6_AdviceAndHalfTrim", {{L, 0}, {R, -40.6}}, 10, {},
             {{L, -40, -40, {softCut("40")}}, {R, 0.5, -40, {softGain("0.6")}}}},
        Case{"HalvesAwayFromZero", {{L, 0}, {R, -0.25}, {C, -0.75}}, 10, {},
             {{L, -1, -0.75, {}}, {R, -0.5, -0.75, {}}, {C, 0, -0.75, {}}}},
        Case{"SmallCutRoundsToZeroNotMinusZero", {{L, 0}, {R, -0.2}}, 10, {}, {{L, 0, -0.2, {}}, {R, 0, -0.2, {}}}},
        Case{"OnlyTheLfe_NoEntries", {{LFE, -20}}, 10, {}, {}},
        Case{"NothingMeasured", {}, 10, {}, {}},
        Case{"ListedTwice_LastEntryKept", {{L, -10}, {Ls, -20}, {L, -14}}, 10, {},
             {{L, -6, -20, {}}, {Ls, 0, -20, {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SweepStep {
  const char* name;
  double levelDb, peakDb, snrDb;
  // Empty means the sweep level stands and no further try is needed.
  std::optional<double> next;
};

class NextSweepLevel : public ::testing::TestWithParam<SweepStep> {};

TEST_P(NextSweepLevel, AimsAtMinus18Peak) {
  const auto& s = GetParam();
  EXPECT_EQ(SweepMeasurement::nextSweepLevel(s.levelDb, s.peakDb, s.snrDb), s.next);
}

// A clipping or far too quiet sweep moves by −18 minus its peak: level −20 with peak −3 goes to
// −35, and level −40 with peak −35 to −23. A quiet sweep is raised only if its SNR is poor too,
// and then towards a −12 peak by at most 12 dB: −20 with peak −20 goes to −12, but −30 with peak
// −29 stops at −18 instead of −13. No raise goes past −6.
INSTANTIATE_TEST_SUITE_P(
    Rules, NextSweepLevel,
    ::testing::Values(SweepStep{"ClippingDropsToMinus18Peak", -20, -3, 60, -35.0},
                      SweepStep{"SlightClippingDropsBelowMinus18Peak", -20, -5, 60, -33.0},
                      SweepStep{"ClippingBelowMinus70Stands", -70, -1, 60, std::nullopt},
                      SweepStep{"FarTooQuietCappedAtMinus6", -20, -40, 60, -6.0},
                      SweepStep{"FarTooQuietRaised", -40, -35, 60, -23.0},
                      SweepStep{"QuietAndNoisyRaised", -20, -20, 30, -12.0},
                      SweepStep{"QuietAndNoisyAtMost12Up", -30, -29, 30, -18.0},
                      SweepStep{"QuietButClean_Stands", -20, -20, 50, std::nullopt},
                      SweepStep{"AlreadyAtMinus6_Stands", -6, -40, 10, std::nullopt},
                      SweepStep{"NaNSnrStands", -20, -20, NAN, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ambio
