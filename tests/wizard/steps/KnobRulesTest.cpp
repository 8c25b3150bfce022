// The volume-control assistant's instruction, gauge and queue.
#include <gtest/gtest.h>

#include "shell/kit/Theme.h"
#include "wizard/steps/KnobRules.h"

namespace ambio {
namespace {

using namespace KnobRules;

struct InstructionCase {
  // Deviation from the goal in dB, positive when too loud; empty while nothing has been heard.
  std::optional<double> x;
  const char* text;
  QColor color;
};

TEST(KnobRules, InstructionTable) {
  // From −1 to 3, both included, the level is good. Outside, the advice is the rounded distance to
  // 1, the middle of that window: 12.2 − 1 = 11.2 gives 11 dB down, and 1 − (−1.2) = 2.2 gives 2
  // dB up.
  const InstructionCase cases[] = {
      {std::nullopt, "Escuchando…", Theme::text},
      {3, "✓ Bien: déjalo así", Theme::ok},
      {-1, "✓ Bien: déjalo así", Theme::ok},
      {0, "✓ Bien: déjalo así", Theme::ok},
      {3.01, "Baja unos 2 dB", Theme::text},
      {12.2, "Baja unos 11 dB", Theme::text},
      {-1.2, "Has bajado de más: sube unos 2 dB", Theme::warn},
      {-4, "Has bajado de más: sube unos 5 dB", Theme::warn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(instruction(c.x).text, QString::fromUtf8(c.text));
    EXPECT_EQ(instruction(c.x).color, c.color);
  }
  EXPECT_FALSE(inWindow(-1.01));
  EXPECT_FALSE(inWindow(std::nullopt));
}

TEST(KnobRules, GaugeGeometry) {
  // The gauge keeps 22 free at both ends and spreads −10 to 30 dB over the rest, 10 pixels per dB
  // here: 0 dB is at 22 + 10 × 10 = 122.
  const double w = 444;  // W = 400
  EXPECT_DOUBLE_EQ(Gauge::x(-10, w), 22);
  EXPECT_DOUBLE_EQ(Gauge::x(0, w), 122);
  EXPECT_DOUBLE_EQ(Gauge::x(-1, w), 22 + 0.225 * 400);
  EXPECT_DOUBLE_EQ(Gauge::x(3, w), 22 + 0.325 * 400);
  EXPECT_DOUBLE_EQ(Gauge::x(35, w), 422) << "the needle stops at the right end";
  EXPECT_DOUBLE_EQ(Gauge::x(-12, w), 22);
  EXPECT_EQ(Gauge::valueLabel(35), "+35.0 dB") << "the label is unclamped";
  // The label follows the clamped needle but stays 34 away from the edges so that its text fits:
  // the needle at 422 has its label at 410.
  EXPECT_EQ(Gauge::valueLabelCentre(35, w), QPointF(w - 34, 7));
  EXPECT_EQ(Gauge::valueLabelCentre(-12, w), QPointF(34, 7));
  EXPECT_EQ(Gauge::valueLabelCentre(10, w), QPointF(222, 7));
  QStringList labels;
  for (int v : Gauge::ticks()) labels << Gauge::tickLabel(v);
  EXPECT_EQ(labels.join(' '), "-10 -5 objetivo +5 +10 +15 +20 +25 +30");
  EXPECT_EQ(Gauge::tickLabelColor(0), Theme::ok);
  EXPECT_EQ(Gauge::tickLabelColor(5), Theme::faint);
}

TEST(KnobRules, HeaderAndQueue) {
  Calibration::KnobAssist assist;
  assist.queue = {Speaker::LFE, Speaker::C, Speaker::L};
  // The index counts from zero, so 1 is shown as "2 DE 3" and picks the second speaker of the
  // queue.
  assist.index = 1;
  EXPECT_EQ(header(assist), QString::fromUtf8("AJUSTAR VOLUMEN · 2 DE 3"));
  EXPECT_EQ(playing(assist), Speaker(Speaker::C));
  // The arguments are the row and the current index: rows before it are finished, the equal one is
  // being adjusted and later ones wait.
  EXPECT_EQ(queueRow(0, 1).symbol, "checkmark.circle.fill");
  EXPECT_EQ(queueRow(0, 1).fill, Theme::raised);
  EXPECT_EQ(queueRow(1, 1).symbol, "dial.medium.fill");
  EXPECT_EQ(queueRow(1, 1).fill, Theme::withOpacity(Theme::accent, 0.14));
  EXPECT_EQ(queueRow(2, 1).symbol, "circle");
  EXPECT_EQ(queueRow(2, 1).symbolColor, Theme::faint);
}

TEST(KnobRules, AnIndexOutsideTheQueuePlaysNothing) {
  Calibration::KnobAssist assist;
  assist.queue = {Speaker::LFE};
  // An index of 1 is already past a queue of one; negative and empty cases must not read the queue
  // either.
  for (int index : {1, -1, 7}) {
    assist.index = index;
    EXPECT_EQ(playing(assist), std::nullopt) << index;
  }
  assist.queue.clear();
  assist.index = 0;
  EXPECT_EQ(playing(assist), std::nullopt);
}

TEST(KnobRules, InitialExcess) {
  Calibration::LevelResult r{.speaker = Speaker::C};
  // The excess is the trim with its sign turned and rounded: a cut of 9.4 dB means the speaker was
  // 9 dB too loud. A speaker without a result has no excess.
  r.trimDb = -9.4;
  const std::vector<Calibration::LevelResult> levels = {r};
  EXPECT_EQ(initialExcess(Speaker::C, levels), QString("+9 dB"));
  EXPECT_EQ(initialExcess(Speaker::L, levels), std::nullopt);
}

}  // namespace
}  // namespace ambio
