/*
 * Formats one speaker's calibration result for the results table, the chart and the detail panel.
 * The functions are pure and keep nothing between calls; the column table is the only data held
 * here, and it is constant. A value that was not measured becomes a dash, and a failed result gets
 * no signal-to-noise line.
 */
#include "wizard/steps/ResultsRules.h"

#include <algorithm>
#include <array>

#include "calibration/settings/CalibrationText.h"
#include "shell/kit/NumberFormat.h"
#include "shell/kit/Theme.h"

namespace ambio::ResultsRules {

namespace {
// The four value columns add up to 72 + 70 + 62 + 50 = 254, which is failureWidth. A change to one
// of these widths must be carried over there, or failed rows no longer line up.
constexpr std::array<Column, 5> kColumns = {{
    {"ALTAVOZ", 130, false, nullptr},
    {"DISTANCIA", 72, true,
     "Distancia equivalente: incluye la latencia interna del altavoz (DSP), que también se compensa"},
    {"RETARDO", 70, true, nullptr},
    {"NIVEL", 62, true, nullptr},
    {"EQ", 50, true, nullptr},
}};
}  // namespace

// The span refers to static storage, so callers may keep it.
std::span<const Column> columns() { return kColumns; }

QString distanceText(const std::optional<double>& distanceM) {
  return distanceM ? formatNumber("%.2f m", *distanceM) : QStringLiteral("—");
}
QString delayText(const std::optional<double>& delayMs) {
  return delayMs ? formatNumber("%.1f ms", *delayMs) : QStringLiteral("—");
}
// The sign is always written, so a boost of 3 reads "+3.0 dB".
QString trimText(double trimDb) { return formatNumber("%+.1f dB", trimDb); }
QString bandCountText(std::size_t bands) { return QString::number(bands); }

// The unit is chosen before rounding: 999.6 is still below the limit and reads "1000 Hz", while
// 1000 reads "1.0 kHz".
QString freq(double hz) { return hz >= 1000 ? formatNumber("%.1f kHz", hz / 1000) : formatNumber("%.0f Hz", hz); }

QString bandText(const EQBand& band) {
  const QString prefix = band.type == EQType::highShelf ? QStringLiteral("Shelf ") : QString();
  return prefix + freq(band.freq) + formatNumber(" %+.1f dB", band.gainDb) + formatNumber(" · Q %.1f", band.q);
}

// The pointer leads into the caller's list and is valid only while that list is alive and
// unchanged.
const SpeakerResult* selectedResult(std::span<const SpeakerResult> results, const std::optional<Speaker>& selected) {
  if (!selected) return nullptr;
  const auto it = std::ranges::find_if(results, [&](const SpeakerResult& r) { return r.speaker == *selected; });
  return it == results.end() ? nullptr : &*it;
}

double normalizeAt(Speaker speaker) { return speaker == Speaker::LFE ? 50 : 1000; }

// The colours of the three curves match the legend entries that the results step places above the
// chart.
std::vector<ResponseChart::Series> series(const SpeakerResult& result) {
  return {{result.measured, Theme::withOpacity(Theme::dim, 0.7), false},
          {result.target, Theme::height, true},
          {result.corrected, Theme::accent, false}};
}

QString detailTitle(Speaker speaker) { return speaker.rawValue() + QStringLiteral(" · ") + speaker.name(); }

std::optional<QString> snrLine(const SpeakerResult& result) {
  if (!result.ok) return std::nullopt;
  return QStringLiteral("SNR ") + snrText(result.snrDb) + QString::fromUtf8(" · corregido de ") +
         freq(result.range.lower) + QStringLiteral(" a ") + freq(result.range.upper);
}

}  // namespace ambio::ResultsRules
