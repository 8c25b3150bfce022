#pragma once
// What the levels step shows, as pure functions of the level results: the summary, the deviation
// bar's geometry and colour, the cells' colours, the volume-control toggle's look and the notices.
#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "audio/model/Speaker.h"
#include "calibration/RoomCalibratorRecords.h"

namespace ambio::LevelsRules {

using LevelResult = Calibration::LevelResult;

inline constexpr const char* title = "Fase 1 · Niveles igualados";

QString summary(std::span<const LevelResult> levels, bool checked);

struct Column {
  const char* title;
  int width;
  bool trailing;
};
// ALTAVOZ, ANTES, AJUSTE, BARRIDO, SNR, COMPROB., CONTROL.
std::span<const Column> columns();
inline constexpr const char* controlTooltip =
    "Si el altavoz tiene control de volumen físico. «software»: la app hace de control de volumen y no te pide "
    "bajarlo.";
inline constexpr int failureWidth = 610;  // ANTES to COMPROB.

// The deviation bar of v dB in a frame `width` wide.
struct Bar {
  double left = 0;
  double width = 0;
  double zeroX = 0;
  double valueX = 0;
  QColor fill;
  QString value;  // "%+.1f"
};
double barX(double v, double width);
Bar bar(double v, double width = 300);

QString trimText(double trimDb);
QColor trimColor(double trimDb);
QString sweepText(double sweepDb);
QColor snrColor(double snrDb);

struct CheckCell {
  QString text;
  QString symbol;  // empty: no symbol
  QColor color;
};
CheckCell check(std::optional<double> checkDb);

QString failureText(const LevelResult& result);  // first warning or "sin señal"

struct Toggle {
  QString text;
  QColor fill;
  QColor textColor;
  QString tooltip;
};
Toggle toggle(bool noKnob);

// "Ajustados por software (sin control de volumen físico): L -0.6 dB · …"; none when no `ok`
// speaker without a volume control is cut by more than 0.5 dB.
std::optional<QString> softwareNotice(std::span<const LevelResult> levels, const std::set<Speaker>& noKnob);
// The advice to use the volume-control assistant; none without candidates.
std::optional<QString> knobNotice(std::span<const LevelResult> candidates);
// "<raw value>: <warning>" for every warning of every row.
std::vector<QString> warnings(std::span<const LevelResult> levels);

}  // namespace ambio::LevelsRules
