/*
 * Feeds fixed inputs to the functions that work out a calibration's name, starting curve and sheet
 * texts, and compares the results exactly, with no widget involved. Most checks are tables whose
 * rows pair an input with its expected outcome, so a new rule means a new row. The Spanish wording
 * is pinned letter for letter, and changing a text in the code means changing it here too.
 */
#include "shell/sheets/ProfileNaming.h"

#include <gtest/gtest.h>

#include "shell/kit/CurveNames.h"

namespace ambio {
namespace {

namespace naming = ProfileNaming;

// A name counts as generated when it is empty or begins with "Estudio " including the space; then
// the new layout's name replaces it. So "Estudio grande" becomes "Estudio 7.1", while a bare
// "Estudio" and a single space are kept as they are.
TEST(ProfileNaming, NameFollowsTheLayoutUntilTheUserWritesOne) {
  const struct {
    QString name;
    SpeakerLayout layout;
    QString after;
  } cases[] = {
      {QStringLiteral("Estudio 2.1"), SpeakerLayout::s514, QStringLiteral("Estudio 5.1.4")},
      {QString(), SpeakerLayout::s71, QStringLiteral("Estudio 7.1")},
      {QStringLiteral("Estudio grande"), SpeakerLayout::s71, QStringLiteral("Estudio 7.1")},
      {QStringLiteral("Cine"), SpeakerLayout::s71, QStringLiteral("Cine")},
      {QStringLiteral("Estudio"), SpeakerLayout::s71, QStringLiteral("Estudio")},
      {QStringLiteral(" "), SpeakerLayout::s71, QStringLiteral(" ")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(naming::nameAfterLayoutChange(c.name, c.layout), c.after) << c.name.toStdString();
}

// Keeping the calibration takes the current curve, or leaves the chosen one when there is none:
// warm with no current curve stays warm. Starting empty gives flat whatever the other two values
// are.
TEST(ProfileNaming, StartingPointSetsTheCurve) {
  const struct {
    bool keep;
    TargetCurve target;
    std::optional<TargetCurve> current;
    TargetCurve after;
  } cases[] = {
      {true, TargetCurve::flat, TargetCurve::studio, TargetCurve::studio},
      {true, TargetCurve::warm, std::nullopt, TargetCurve::warm},
      {false, TargetCurve::warm, TargetCurve::studio, TargetCurve::flat},
      {false, TargetCurve::atmosMusic, std::nullopt, TargetCurve::flat},
  };
  for (const auto& c : cases) EXPECT_EQ(naming::targetAfterStartChange(c.keep, c.target, c.current), c.after);
}

TEST(ProfileNaming, LayoutHintListsTheSpeakersInChannelOrder) {
  const QString tail =
      QStringLiteral(". Lo que no tenga altavoz en este formato se reparte entre ellos; el resto queda en silencio.");
  EXPECT_EQ(naming::layoutHint(SpeakerLayout::s21), QStringLiteral("Altavoces: L, R, LFE") + tail);
  EXPECT_EQ(naming::layoutHint(SpeakerLayout::s512), QStringLiteral("Altavoces: L, R, C, LFE, Ls, Rs, Ltf, Rtf") + tail);
}

// With no active calibration the texts put «la actual» where the name would stand, so the sentence
// still reads properly.
TEST(ProfileNaming, TextsNameTheActiveCalibrationOrTheCurrentOne) {
  EXPECT_EQ(naming::copyChoice(QStringLiteral("Cine")), QStringLiteral("Copia de «Cine»"));
  EXPECT_EQ(naming::copyChoice(std::nullopt), QStringLiteral("Copia de «la actual»"));
  EXPECT_EQ(naming::explanation(std::nullopt),
            QStringLiteral("Se guarda aparte: «la actual» no cambia. Puedes pasar de una a otra en cualquier momento "
                           "desde el menú CALIBRACIÓN."));
  EXPECT_EQ(naming::curveDetail(TargetCurve::flat),
            QStringLiteral("Respuesta neutra, referencia para mezclar. La usará «Calibrar sala» con esta calibración."));
}

TEST(CurveNames, DisplayNames) {
  const std::pair<TargetCurve, QString> cases[] = {
      {TargetCurve::flat, QStringLiteral("Plana")},
      {TargetCurve::studio, QStringLiteral("Estudio")},
      {TargetCurve::atmosMusic, QStringLiteral("Música inmersiva")},
      {TargetCurve::warm, QStringLiteral("Cine en casa")},
  };
  for (const auto& [curve, name] : cases) {
    EXPECT_EQ(CurveNames::displayName(curve), name);
    // Only the presence of a description is required here, so its wording can change without
    // touching this test.
    EXPECT_FALSE(CurveNames::description(curve).isEmpty());
  }
}

}  // namespace
}  // namespace ambio
