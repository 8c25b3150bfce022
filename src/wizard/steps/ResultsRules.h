#pragma once
// What the results step shows, as pure functions of one speaker's result: the table's cells, the
// chart's series and reference frequency, the band texts and the detail's last line.
#include <QColor>
#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "audio/eq/EQBand.h"
#include "audio/model/Speaker.h"
#include "calibration/RoomCalibratorRecords.h"
#include "wizard/charts/ResponseChart.h"

namespace ambio::ResultsRules {

using SpeakerResult = Calibration::SpeakerResult;

struct Column {
  const char* title;
  int width;
  bool trailing;
  const char* tooltip;  // nullptr: none
};
// ALTAVOZ, DISTANCIA, RETARDO, NIVEL, EQ.
std::span<const Column> columns();
inline constexpr int failureWidth = 254;  // the four value columns

QString distanceText(const std::optional<double>& distanceM);  // "%.2f m" or "—"
QString delayText(const std::optional<double>& delayMs);
QString trimText(double trimDb);
QString bandCountText(std::size_t bands);

// "%.1f kHz" of f / 1000 from 1000 Hz, "%.0f Hz" below.
QString freq(double hz);
// "Shelf 8.0 kHz +2.5 dB · Q 0.6"; the prefix only for high shelves.
QString bandText(const EQBand& band);

// The first result of the selected speaker; none without a selection or a match.
const SpeakerResult* selectedResult(std::span<const SpeakerResult> results, const std::optional<Speaker>& selected);

double normalizeAt(Speaker speaker);  // 50 Hz for the LFE, 1000 Hz otherwise
// Measured (dim, 0.7), target (height, dashed), corrected (accent), in this order.
std::vector<ResponseChart::Series> series(const SpeakerResult& result);
QString detailTitle(Speaker speaker);
// "SNR … dB · corregido de … a …" for an `ok` result, the ratio as the warnings write it; none
// otherwise.
std::optional<QString> snrLine(const SpeakerResult& result);

inline constexpr const char* placeholder = "Elige un altavoz para ver su respuesta.";

}  // namespace ambio::ResultsRules
