/*
 * Turns the state of a measurement into the texts, colours, symbols and progress fraction that two
 * wizard screens show. The functions keep no state: the caller passes in the stage, the current
 * point and what is finished, and calls again when one of these changes. Progress and titles
 * branch on the stage, since levelling counts speakers, the frequency pass counts speakers at
 * several points, and the subwoofer pass has a fixed length. Absent input gives a fallback, such
 * as one speaker, a neutral caption or an empty string, so a screen can pass on what it has
 * without testing it first.
 */
#include "wizard/steps/MeasuringRules.h"

#include <algorithm>
#include <cmath>

#include "shell/kit/NumberFormat.h"
#include "shell/kit/Theme.h"
#include "wizard/steps/ResultsRules.h"

namespace ambio::MeasuringRules {

// The result is at least 1, so it can serve as a divisor in the progress fraction.
int speakerCount(const std::optional<SpeakerConfig>& config) {
  if (!config) return 1;
  const auto n = static_cast<int>(config->layout.speakers().size());
  return n > 0 ? n : 1;
}

// Each stage has its own denominator, so the fraction starts again from 0 when the stage changes.
// In the frequency stage, with 5 speakers, 3 points, point 1 finished and 2 speakers done at point
// 2, it is (5 · 1 + 2) / (5 · 3) = 7 / 15, shown as 47 %.
double progress(const ProgressInputs& in) {
  // A count of zero or less becomes 1, which keeps the divisions below defined.
  const double n = std::max(in.speakers, 1);
  const double done = static_cast<double>(in.done);
  double fraction = 0;
  switch (in.stage) {
    case Stage::level: fraction = done / n; break;
    case Stage::frequency: {
      // A setting below 2 counts as a single point, so the denominator is never zero.
      const double points = in.positions < 2 ? 1 : in.positions;
      // Once the current point is in donePositions, its speakers are already counted there. Adding
      // `done` as well would count them twice and push the bar ahead by up to a whole point.
      const double extra = in.donePositions.contains(in.position) ? 0 : done;
      fraction = (n * static_cast<double>(in.donePositions.size()) + extra) / (n * points);
      break;
    }
    // The divisor is fixed here and does not depend on the number of speakers.
    case Stage::sub: fraction = done / 5; break;
  }
  // More finished work than the denominator allows, for example after the points setting is
  // lowered, still shows as a full bar.
  return std::min(fraction, 1.0);
}

// Only the upper end is limited before this, in progress; here the value is taken as it comes.
// 0.125 gives 12.5 and so "13 %".
QString percentText(double progress) {
  // std::round rounds halves away from zero.
  return QString::number(static_cast<long long>(std::round(progress * 100))) + QStringLiteral(" %");
}

QString statusText(const QString& status) {
  return status.isEmpty() ? QStringLiteral("Preparando…") : status;
}

QString stageTitle(Stage stage, int position, int positions) {
  switch (stage) {
    case Stage::level: return QStringLiteral("Fase 1 · Nivel");
    case Stage::frequency:
      return QStringLiteral("Punto ") + QString::number(position) + QStringLiteral(" de ") + QString::number(positions);
    case Stage::sub: return QStringLiteral("Subwoofer y frontales");
  }
  return {};
}

// Searches by id, not by index, so the order of the list does not matter. The point is returned as
// a copy and stays valid after the list is gone.
std::optional<MicPattern::Point> pointWithId(std::span<const MicPattern::Point> points, int id) {
  const auto it = std::ranges::find_if(points, [id](const MicPattern::Point& p) { return p.id == id; });
  if (it == points.end()) return std::nullopt;
  return *it;
}

QString pointTitle(std::span<const MicPattern::Point> points, int position) {
  const auto point = pointWithId(points, position);
  return point ? point->title : QString();
}

QString roomCaption(const std::optional<Speaker>& current) {
  return current ? QStringLiteral("Sonando: ") + current->name() : QStringLiteral("Sala");
}

// The symbol is chosen in the order failed, done, current, so a speaker that is both failed and
// done shows the failure mark. A finished speaker that is playing again keeps its tick and is
// marked as current by the fill and outline alone.
ChipLook chip(bool current, bool done, bool failed) {
  ChipLook look;
  if (failed) {
    look.symbol = QStringLiteral("xmark.circle.fill");
    look.symbolColor = Theme::danger;
  } else if (done) {
    look.symbol = QStringLiteral("checkmark.circle.fill");
    look.symbolColor = Theme::ok;
  } else if (current) {
    look.symbol = QStringLiteral("waveform");
    look.symbolColor = Theme::accent;
  } else {
    look.symbol = QStringLiteral("circle");
    look.symbolColor = Theme::faint;
  }
  look.fill = current ? Theme::withOpacity(Theme::accent, 0.14) : Theme::raised;
  look.outline = current ? Theme::withOpacity(Theme::accent, 0.6) : Theme::stroke;
  return look;
}

double lastResponseNormalizeAt(const std::optional<Speaker>& speaker) {
  return speaker ? ResultsRules::normalizeAt(*speaker) : 1000;
}

QString stageLine(Stage stage, int position, int positions) {
  switch (stage) {
    case Stage::level: return QStringLiteral("FASE 1 · IGUALAR NIVELES");
    case Stage::frequency:
      return QStringLiteral("PUNTO ") + QString::number(position) + QStringLiteral(" DE ") + QString::number(positions);
    case Stage::sub: return QStringLiteral("ALINEAR SUBWOOFER");
  }
  return {};
}

QString pointHeading(const std::optional<MicPattern::Point>& point) {
  return point ? point->title : QStringLiteral("Siguiente punto");
}

QString heightLine(const std::optional<MicPattern::Point>& point) {
  return point ? MicPattern::heightText(*point) : QString();
}

// Builds the rows in display order, numbered from 1 without gaps. The level and subwoofer stages
// add a row 4 of their own, which moves the closing instruction to 5; in the frequency stage that
// one is row 4.
std::vector<StepRow> steps(Stage stage, int position, const std::optional<MicPattern::Point>& point,
                           std::optional<int> countdownSec) {
  std::vector<StepRow> rows;
  rows.push_back({1, position == 1 ? QStringLiteral("Pon el micrófono donde estaría el centro de tu cabeza al "
                                                    "escuchar (entre las orejas).")
                                   : QStringLiteral("Mueve el pie del micrófono al punto ") + QString::number(position) +
                                         QStringLiteral(" que marca el plano.")});
  // Without a known point the sentence falls back to ear height, so row 2 still reads as a whole.
  // The text is lowercased below because it lands in the middle of the sentence.
  const QString height = point ? MicPattern::heightText(*point) : QStringLiteral("A la altura de los oídos");
  rows.push_back({2, QStringLiteral("Cápsula apuntando al techo y ") + height.toLower() + QStringLiteral(".")});
  rows.push_back({3, QStringLiteral("La cuadrícula es de 10 cm. No hace falta precisión milimétrica: basta con "
                                    "acercarse.")});
  if (stage == Stage::level)
    rows.push_back({4, QStringLiteral("Primero sonará un barrido corto por cada altavoz para igualar sus niveles; "
                                      "luego, desde este mismo punto, empieza la medición de frecuencia.")});
  if (stage == Stage::sub)
    rows.push_back({4, QStringLiteral("Sonarán el subwoofer y los altavoces frontales, uno detrás de otro. Usa el "
                                      "mismo punto que en la calibración.")});
  const int number = stage == Stage::frequency ? 4 : 5;
  // An unset countdown takes this branch too and is announced as 5 s. Only a value of zero or less
  // tells the user to stay still, as there is then no time to walk away.
  if (!countdownSec || *countdownSec > 0)
    rows.push_back({number, QStringLiteral("Pulsa «Medir este punto» y sal de la zona de escucha: tienes ") +
                                QString::number(countdownSec.value_or(5)) +
                                QStringLiteral(" s antes de que empiece a sonar.")});
  else
    rows.push_back({number, QStringLiteral("Pulsa «Medir este punto» y quédate quieto y en silencio, fuera de la "
                                           "línea entre altavoces y micrófono.")});
  return rows;
}

QString measureButtonText(int position) {
  return position == 1 ? QStringLiteral("Empezar a medir") : QStringLiteral("Medir este punto");
}

// The limit is higher than the one in micReadout, so a level of -100 dB shows a number beside a
// faint symbol.
QColor micSymbolColor(double micLevelDb) { return micLevelDb > -90 ? Theme::ok : Theme::faint; }

QString micReadout(double micLevelDb) {
  return micLevelDb > -119 ? formatNumber("%.0f dBFS", micLevelDb) : QStringLiteral("—");
}

// A point that is finished and also current keeps the finished fill and takes the accent outline,
// so both facts stay visible.
DotLook progressDot(bool done, bool current) {
  if (done) return {Theme::ok, current ? Theme::accent : Theme::stroke};
  if (current) return {Theme::accent, Theme::accent};
  return {Theme::raised, Theme::stroke};
}

QString pointsMeasured(std::size_t done, int positions) {
  return QString::number(done) + QStringLiteral(" de ") + QString::number(positions) +
         QStringLiteral(" puntos medidos");
}

}  // namespace ambio::MeasuringRules
