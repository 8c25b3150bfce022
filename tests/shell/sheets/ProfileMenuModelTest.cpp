/*
 * Checks the texts and entries of the calibration menu as plain values, without building a widget.
 * The tests make CalibrationProfile values by hand, pass them to the functions of ProfileMenuModel
 * and compare the Spanish strings, flags and commands that come back. Several look entries up by
 * position, so a change in the menu's order shows up here. The last test turns to SpeakerStore for
 * the file name given to an export.
 */
#include "shell/sheets/ProfileMenuModel.h"

#include <gtest/gtest.h>

#include "audio/store/SpeakerStore.h"

namespace ambio {
namespace {

namespace model = ProfileMenuModel;
using Kind = model::Entry::Kind;
using Command = model::Command;

// The id is left as CalibrationProfile sets it. Tests with two calibrations rely on the ids being
// different, because the active one is named by id.
CalibrationProfile calibration(const QString& name, SpeakerLayout layout, std::optional<TargetCurve> curve) {
  CalibrationProfile p;
  p.name = name;
  p.config.layout = layout;
  p.config.targetCurve = curve;
  return p;
}

// Name, layout and curve are joined by a dot with two spaces on either side, and a missing curve
// takes its separator with it. In "Sala 5.1  ·  5.1" the first 5.1 is part of the name and the
// second comes from the layout.
TEST(ProfileMenuModel, EntryTextNamesLayoutAndCurveWhenThereIsOne) {
  const struct {
    CalibrationProfile profile;
    QString text;
  } cases[] = {
      {calibration(QStringLiteral("Sala 5.1"), SpeakerLayout::s51, TargetCurve::studio),
       QStringLiteral("Sala 5.1  ·  5.1  ·  Estudio")},
      {calibration(QStringLiteral("Sala 5.1"), SpeakerLayout::s51, std::nullopt), QStringLiteral("Sala 5.1  ·  5.1")},
      {calibration(QStringLiteral("Cine"), SpeakerLayout::s714, TargetCurve::warm),
       QStringLiteral("Cine  ·  7.1.4  ·  Cine en casa")},
      {calibration(QStringLiteral("Mezcla"), SpeakerLayout::s512, TargetCurve::atmosMusic),
       QStringLiteral("Mezcla  ·  5.1.2  ·  Música inmersiva")},
      {calibration(QStringLiteral("Plano"), SpeakerLayout::stereo, TargetCurve::flat),
       QStringLiteral("Plano  ·  2.0  ·  Plana")},
  };
  for (const auto& c : cases) EXPECT_EQ(model::entryText(c.profile), c.text) << c.text.toStdString();
}

TEST(ProfileMenuModel, FaceShowsTheActiveNameOrADash) {
  EXPECT_EQ(model::faceValue(calibration(QStringLiteral("Cine"), SpeakerLayout::s51, std::nullopt)),
            QStringLiteral("Cine"));
  EXPECT_EQ(model::faceValue(std::nullopt), QStringLiteral("—"));
}

TEST(ProfileMenuModel, EntriesWithAnActiveCalibration) {
  const auto a = calibration(QStringLiteral("Sala 5.1"), SpeakerLayout::s51, std::nullopt);
  const auto b = calibration(QStringLiteral("Cine"), SpeakerLayout::s714, TargetCurve::warm);
  // The active calibration is passed as an id, to find the row to check, and as a profile, whose
  // name goes into the commands («Cine»).
  const auto entries = model::entries({a, b}, b.id, b);

  std::vector<QString> texts;
  // Dividers become "--", so a single comparison covers the texts, their order and where the
  // groups break.
  for (const auto& e : entries) texts.push_back(e.kind == Kind::divider ? QStringLiteral("--") : e.text);
  const std::vector<QString> expected = {
      QStringLiteral("Calibraciones de esta interfaz"),
      QStringLiteral("Sala 5.1  ·  5.1"),
      QStringLiteral("Cine  ·  7.1.4  ·  Cine en casa"),
      QStringLiteral("--"),
      QStringLiteral("Nueva calibración…"),
      QStringLiteral("Duplicar «Cine»"),
      QStringLiteral("Renombrar «Cine»…"),
      QStringLiteral("--"),
      QStringLiteral("Exportar «Cine»…"),
      QStringLiteral("Importar calibración…"),
      QStringLiteral("--"),
      QStringLiteral("Eliminar «Cine»…"),
  };
  EXPECT_EQ(texts, expected);

  // The heading takes index 0, so the calibrations follow from index 1: `a` at 1 and `b` at 2.
  EXPECT_EQ(entries[0].kind, Kind::section);
  EXPECT_FALSE(entries[1].checked);
  EXPECT_TRUE(entries[2].checked);
  EXPECT_EQ(entries[1].id, a.id);
  EXPECT_EQ(entries[2].command, Command::activate);
  const auto& del = entries.back();
  EXPECT_EQ(del.command, Command::deleteProfile);
  EXPECT_TRUE(del.destructive);
  EXPECT_TRUE(del.enabled);
}

// With a single calibration the delete entry keeps its place at the end but is disabled, so the
// menu does not change shape.
TEST(ProfileMenuModel, DeleteNeedsTwoCalibrations) {
  const auto only = calibration(QStringLiteral("Sala 5.1"), SpeakerLayout::s51, std::nullopt);
  const auto entries = model::entries({only}, only.id, only);
  EXPECT_EQ(entries.back().command, Command::deleteProfile);
  EXPECT_FALSE(entries.back().enabled);
}

TEST(ProfileMenuModel, WithoutAnActiveCalibrationOnlyTheListAndNew) {
  const auto a = calibration(QStringLiteral("Sala 5.1"), SpeakerLayout::s51, std::nullopt);
  const auto b = calibration(QStringLiteral("Cine"), SpeakerLayout::s51, std::nullopt);
  // Two ways to have no active calibration: no id at all, and an id that belongs to neither listed
  // profile. Both give five entries: heading, two calibrations, divider and the new command.
  for (const std::optional<QUuid>& activeID : {std::optional<QUuid>(), std::optional<QUuid>(QUuid::createUuid())}) {
    const auto entries = model::entries({a, b}, activeID, std::nullopt);
    // Has to stop the test on failure, since the indexes below would read past the end of a
    // shorter list.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_FALSE(entries[1].checked);
    EXPECT_FALSE(entries[2].checked);
    EXPECT_EQ(entries[3].kind, Kind::divider);
    EXPECT_EQ(entries[4].command, Command::newProfile);
  }
}

TEST(ProfileMenuModel, ConfirmationAndAlertTexts) {
  EXPECT_EQ(model::deleteTitle(calibration(QStringLiteral("Cine"), SpeakerLayout::s51, std::nullopt)),
            QStringLiteral("¿Eliminar la calibración «Cine»?"));
  // Without a profile the name is empty and the quotation marks stay.
  EXPECT_EQ(model::deleteTitle(std::nullopt), QStringLiteral("¿Eliminar la calibración «»?"));
  EXPECT_EQ(model::importErrorText(QStringLiteral("sala.json")),
            QStringLiteral("«sala.json» no es una calibración de Tessaro Ambio."));
  EXPECT_TRUE(model::exportErrorText(QStringLiteral("Tessaro Ambio - Cine.json"))
                  .startsWith(QStringLiteral("«Tessaro Ambio - Cine.json»")));
}

// An export made while plug-ins did not give their state names them, joined as Spanish joins a
// list.
TEST(ProfileMenuModel, AnExportWithoutSomeStatesNamesThePlugIns) {
  const QString file = QStringLiteral("Tessaro Ambio - Cine.json");
  // The title depends on the number of plug-ins alone: one takes the singular, two and three the
  // plural. In the text the verb and the closing words change too ("respondió", "ese plugin"
  // against "respondieron", "esos plugins"). The names are joined by commas with "y" before the
  // last and no comma in front of it: «A», «B» y «C».
  struct Case {
    std::vector<QString> plugins;
    QString title, text;
  } cases[] = {
      {{QStringLiteral("Reverb")},
       QStringLiteral("Un plugin no respondió"),
       QStringLiteral("«Tessaro Ambio - Cine.json» se guardó, pero «Reverb» no respondió: la calibración lleva el "
                      "último estado guardado de ese plugin, sin sus cambios recientes.")},
      {{QStringLiteral("Reverb"), QStringLiteral("EQ")},
       QStringLiteral("Algunos plugins no respondieron"),
       QStringLiteral("«Tessaro Ambio - Cine.json» se guardó, pero «Reverb» y «EQ» no respondieron: la calibración "
                      "lleva el último estado guardado de esos plugins, sin sus cambios recientes.")},
      {{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
       QStringLiteral("Algunos plugins no respondieron"),
       QStringLiteral("«Tessaro Ambio - Cine.json» se guardó, pero «A», «B» y «C» no respondieron: la calibración "
                      "lleva el último estado guardado de esos plugins, sin sus cambios recientes.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model::exportWithoutStatesTitle(c.plugins.size()), c.title) << c.plugins.size();
    EXPECT_EQ(model::exportWithoutStatesText(file, c.plugins), c.text) << c.plugins.size();
  }
}

// Slash and backslash each turn into a hyphen, so A/B\C becomes A-B-C. The dot in "Estudio 2.1"
// stays, and .json is added after it.
TEST(ProfileMenuModel, ExportNameKeepsPathSeparatorsOutOfTheName) {
  EXPECT_EQ(SpeakerStore::exportFileName(QStringLiteral("Estudio 2.1")), QStringLiteral("Tessaro Ambio - Estudio 2.1.json"));
  EXPECT_EQ(SpeakerStore::exportFileName(QStringLiteral("A/B\\C")), QStringLiteral("Tessaro Ambio - A-B-C.json"));
}

}  // namespace
}  // namespace ambio
