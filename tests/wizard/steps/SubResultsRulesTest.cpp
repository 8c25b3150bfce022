// What the subwoofer results step shows with and without the alternative.
#include <gtest/gtest.h>

#include "shell/kit/Theme.h"
#include "wizard/steps/SubResultsRules.h"

namespace ambio {
namespace {

using namespace SubResultsRules;

// The proposal and its alternative differ in every field that the tests compare, so a value taken
// from the wrong one cannot pass unnoticed.
SubAlign::Result withAlternative() {
  SubAlign::Result r;
  r.delayMs = 4.2;
  r.inverted = true;
  r.currentDelayMs = 0;
  r.before = 0.41;
  r.after = 0.62;
  r.sumAfter = {1, 2};
  SubAlign::Alternative alt;
  alt.subDelayMs = 0;
  alt.mainsDelayMs = 3.5;
  alt.inverted = false;
  alt.efficiency = 0.93;
  alt.sumAfter = {3, 4};
  r.alt = alt;
  return r;
}

TEST(SubResultsRules, TheAlternativeReplacesTheProposalOnlyWhenChosen) {
  const auto r = withAlternative();
  const Shown off = shown(r, false);
  EXPECT_FALSE(off.altChosen);
  EXPECT_EQ(off.efficiencyAfter, 0.62);
  // Compares addresses: the shown curve points into the result and is not copied, so the result
  // must outlive what shown() returns.
  EXPECT_EQ(off.sumAfter, &r.sumAfter);
  EXPECT_EQ(off.subDelayMs, 4.2);
  EXPECT_TRUE(off.inverted);
  const Shown on = shown(r, true);
  EXPECT_TRUE(on.altChosen);
  EXPECT_EQ(on.efficiencyAfter, 0.93);
  EXPECT_EQ(on.sumAfter, &r.alt->sumAfter);
  EXPECT_EQ(on.subDelayMs, 0);
  EXPECT_FALSE(on.inverted);
  // Asking for the alternative when there is none must fall back to the proposal, so a choice left
  // switched on does no harm.
  SubAlign::Result plain = r;
  plain.alt.reset();
  EXPECT_FALSE(shown(plain, true).altChosen) << "no alternative to choose";
}

TEST(SubResultsRules, AlreadyAlignedOnlyOnExactEqualityWithoutTheAlternative) {
  SubAlign::Result r;
  r.delayMs = r.currentDelayMs = 2.0;
  EXPECT_TRUE(alreadyAligned(r, false));
  EXPECT_TRUE(alreadyAligned(r, true)) << "nothing to choose";
  // Both delays would print as 2.0 ms, yet the difference of 0.0000001 is enough to count as not
  // aligned: the numbers are compared here, not their texts.
  r.currentDelayMs = 2.0000001;
  EXPECT_FALSE(alreadyAligned(r, false));
  r.currentDelayMs = 2.0;
  // Polarity counts as much as delay: the delays are equal again, and the inversion alone makes
  // the result differ from the current state.
  r.inverted = true;
  EXPECT_FALSE(alreadyAligned(r, false));
  auto alt = withAlternative();
  // Makes the proposal equal to the current state, so that the outcome depends only on whether the
  // alternative is chosen.
  alt.delayMs = alt.currentDelayMs;
  alt.inverted = alt.currentInverted;
  EXPECT_TRUE(alreadyAligned(alt, false));
  EXPECT_FALSE(alreadyAligned(alt, true));
}

TEST(SubResultsRules, Figures) {
  EXPECT_EQ(percent(0.415), "42 %");
  EXPECT_EQ(percent(1), "100 %");
  EXPECT_EQ(delay(2.04), "2.0 ms");
  // 2.04 and 2.01 both read 2.0 ms, so no change is reported; 2.0 and 2.1 read differently.
  EXPECT_FALSE(delayChanged(2.04, 2.01)) << "the formatted texts are compared";
  EXPECT_TRUE(delayChanged(2.0, 2.1));
  EXPECT_EQ(newValueColor(true), Theme::accent);
  EXPECT_EQ(newValueColor(false), Theme::text);
  // The current polarity is written in plain words; only the new one adds the Ø sign when
  // inverted.
  EXPECT_EQ(polarityNow(true), "invertida");
  EXPECT_EQ(polarityNew(true), QString::fromUtf8("invertida (Ø)"));
  EXPECT_EQ(polarityNew(false), "normal");
  EXPECT_EQ(mainsDelay(3.5), "+3.5 ms");
  EXPECT_EQ(crossoverCaption({40, 120}),
            QString::fromUtf8("Zona de cruce medida: 40–120 Hz. Donde la suma cae por debajo de los dos por separado, "
                              "se están cancelando."));
  // The sentence draws on both halves of the result: 62 % is the proposal's after value of 0.62,
  // while 3.5 ms and 93 % come from the alternative.
  const auto r = withAlternative();
  EXPECT_EQ(altWarning(r), QString::fromUtf8("El subwoofer llega tarde: solo con su retardo la suma se queda en 62 %. "
                                             "Retrasando todos los altavoces principales 3.5 ms llega al 93 %."));
  EXPECT_EQ(altSwitchLabel(*r.alt), "Retrasar los principales 3.5 ms");
}

}  // namespace
}  // namespace ambio
