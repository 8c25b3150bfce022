#pragma once
// What the subwoofer results step shows, as pure functions of the alignment's result and the
// choice of the alternative: the values shown, the figures' texts and whether each changes.
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "calibration/signal/SubAlign.h"

namespace ambio::SubResultsRules {

// The solution the screen shows: the alternative's values when it is chosen and present.
struct Shown {
  bool altChosen = false;
  double efficiencyAfter = 0;
  const std::vector<double>* sumAfter = nullptr;
  double subDelayMs = 0;
  bool inverted = false;
};
Shown shown(const SubAlign::Result& result, bool useAlt);

// "Ya están alineados…" only without the chosen alternative and with exactly equal values.
bool alreadyAligned(const SubAlign::Result& result, bool useAlt);

QString percent(double efficiency);     // "%.0f %" of 100·efficiency
QString delay(double ms);               // "%.1f ms"
QString polarityNow(bool inverted);     // "invertida" / "normal"
QString polarityNew(bool inverted);     // "invertida (Ø)" / "normal"
QString mainsDelay(double ms);          // "+%.1f ms"
// A new value is drawn in the accent when it changes, else in the text colour.
QColor newValueColor(bool changed);
bool delayChanged(double currentMs, double newMs);  // the formatted texts differ

QString crossoverCaption(const HzRange& crossover);
QString altWarning(const SubAlign::Result& result);  // needs result.alt
QString altSwitchLabel(const SubAlign::Alternative& alt);

inline constexpr const char* chartTitle = "Graves en tu punto de escucha";
inline constexpr const char* figuresTitle = "Suma en la zona de cruce";
inline constexpr const char* hundredNote = "100 % = el subwoofer y los altavoces se suman sin cancelarse.";
inline constexpr const char* alignedText =
    "Ya están alineados: ningún retardo ni cambio de polaridad mejora la suma. No hace falta aplicar nada.";
inline constexpr const char* altNote =
    "Todo el sonido sale esos ms más tarde. Con vídeo, compénsalo con el ajuste de sincronía de tu reproductor si lo "
    "notas.";

}  // namespace ambio::SubResultsRules
