/*
 * Pins which step chips the wizard shows for a calibration phase and stage: four numbered steps,
 * or one chip for a subwoofer alignment. The first test reduces each chip list to its active index
 * and compares it with a table; the second takes the phases in which the single chip replaces the
 * four.
 */
#include <gtest/gtest.h>

#include "wizard/WizardChips.h"

namespace ambio::test {
namespace {

using Calibration::Phase;
using Calibration::Stage;

// The index of the active chip among the four, -1 for none.
int activeOf(const std::vector<WizardChips::Chip>& chips) {
  for (std::size_t i = 0; i < chips.size(); ++i)
    if (chips[i].active) return static_cast<int>(i);
  return -1;
}

TEST(WizardChips, TheActiveStepFollowsPhaseAndStage) {
  struct Case {
    Phase phase;
    Stage stage;
    int active;
  };
  // Neither value decides alone: levels stays at step 1 even in the frequency stage, while running
  // moves from 1 to 2 with it. Subwoofer results outside the sub stage keep the four chips with
  // none active.
  const Case cases[] = {
      {Phase::setup(), Stage::level, 0},
      {Phase::setup(), Stage::frequency, 0},
      {Phase::setup(), Stage::sub, 0},  // after "Volver" from an alignment the four come back
      {Phase::running(), Stage::level, 1},
      {Phase::waitingForPosition(1), Stage::level, 1},
      {Phase::levels(), Stage::level, 1},
      {Phase::knobs(), Stage::level, 1},
      {Phase::levels(), Stage::frequency, 1},
      {Phase::running(), Stage::frequency, 2},
      {Phase::waitingForPosition(3), Stage::frequency, 2},
      {Phase::analyzing(), Stage::frequency, 3},
      {Phase::results(), Stage::frequency, 3},
      {Phase::results(), Stage::level, 3},
      {Phase::subResults(), Stage::level, -1},
      {Phase::subResults(), Stage::frequency, -1},
  };
  const QStringList titles{"1 Preparar", "2 Nivel", "3 Frecuencia", "4 Resultados"};
  for (const auto& c : cases) {
    const auto chips = WizardChips::chips(c.phase, c.stage);
    // Stops here on a wrong count, since the next loop indexes four chips.
    ASSERT_EQ(chips.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(chips[i].title, titles[i]);
    EXPECT_EQ(activeOf(chips), c.active) << static_cast<int>(c.phase.kind()) << " " << static_cast<int>(c.stage);
  }
}

TEST(WizardChips, ASubwooferAlignmentShowsItsOwnChipAloneOutsideSetup) {
  // Setup is left out: the table above expects its four chips even in the sub stage.
  for (const Phase phase : {Phase::running(), Phase::waitingForPosition(1), Phase::analyzing(), Phase::subResults(),
                            Phase::results(), Phase::levels()}) {
    const auto chips = WizardChips::chips(phase, Stage::sub);
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(chips[0], (WizardChips::Chip{QStringLiteral("Alinear subwoofer"), true}));
  }
}

}  // namespace
}  // namespace ambio::test
