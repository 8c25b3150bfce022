/*
 * Turns settings, devices and measured figures into the Spanish texts and option lists of the
 * setup step. The functions keep no state and touch no widget, so the same input gives the same
 * text. Whole numbers go through one helper, decibel figures through formatNumber, and names are
 * joined by concatenation, so a percent sign in a device or channel name stays plain text. The
 * option lists pair each label with the value it stands for, which selectedIndex looks up by
 * equality.
 */
#include "wizard/steps/SetupText.h"

#include "calibration/microphone/MicPattern.h"
#include "shell/kit/NumberFormat.h"

namespace ambio::SetupText {

namespace {

// An integer as "%lld" writes it; never through a format built from user text.
QString integer(long long value) { return QString::number(value); }

}  // namespace

// Only exactly 1 gets the singular sentence; any other count is written as it is, so 5 starts with
// "5 puntos".
QString pointsSentence(int positions) {
  if (positions == 1) return QStringLiteral("Un solo punto: en tu posición de escucha.");
  return integer(positions) + QStringLiteral(" puntos alrededor de tu cabeza. El asistente te irá indicando cada uno.");
}

// An empty list gives nullopt rather than an empty text, which lets SetupStep hide the whole row,
// symbol included. Names keep the order of the list and are not deduplicated.
std::optional<QString> pluginWarning(const std::vector<Speaker>& speakers) {
  if (speakers.empty()) return std::nullopt;
  QStringList names;
  for (const Speaker s : speakers) names << s.rawValue();
  return QStringLiteral("Tienes plugins activos en ") + names.join(QStringLiteral(", ")) +
         QStringLiteral(". La calibración no los tiene en cuenta: si corrigen la sala, ponlos en bypass.");
}

QString microphoneOption(const AudioDevice& device) {
  return device.name + QStringLiteral(" · ") + integer(device.inputChannels) + QStringLiteral(" entradas");
}

// A name that is present but empty counts as missing: channel 3 gives "3 · Entrada 3" for both,
// and "3 · Voz" when the name is "Voz".
QString channelOption(int channel, const std::optional<QString>& name) {
  const QString shown = name && !name->isEmpty() ? *name : QStringLiteral("Entrada ") + integer(channel);
  return integer(channel) + QStringLiteral(" · ") + shown;
}

// A device that reports 0 inputs, or a negative count, still offers channel 1, so the picker is
// not left empty.
int channelCount(const AudioDevice& device) { return std::max(1, device.inputChannels); }

QString curveName(TargetCurve curve) {
  switch (curve) {
    case TargetCurve::flat:
      return QStringLiteral("Plana");
    case TargetCurve::studio:
      return QStringLiteral("Estudio");
    case TargetCurve::atmosMusic:
      return QStringLiteral("Música inmersiva");
    case TargetCurve::warm:
      return QStringLiteral("Cine en casa");
  }
  // Reached only by a value outside the listed curves. The switch has no default, so compilers
  // that check enum switches can point out a curve added without a text here.
  return {};
}

QString curveDescription(TargetCurve curve) {
  switch (curve) {
    case TargetCurve::flat:
      return QStringLiteral("Respuesta neutra, referencia para mezclar.");
    case TargetCurve::studio:
      return QStringLiteral("Plana con una caída suave de agudos (−2,5 dB a 20 kHz), más natural en la sala.");
    case TargetCurve::atmosMusic:
      return QStringLiteral(
          "Referencia para salas de mezcla de música inmersiva: +1 dB de 50 a 126 Hz, plana hasta 1,6 kHz y caída "
          "suave hasta −7 dB a 20 kHz.");
    case TargetCurve::warm:
      return QStringLiteral("+4 dB de graves y agudos suavizados, para cine y escucha.");
  }
  return {};
}

// The values are whole numbers that a double holds exactly, so the equality test in selectedIndex
// finds them. A stored limit of 8000 matches no entry and selects nothing.
std::vector<Option<double>> frequencyOptions() {
  return {{QStringLiteral("500 Hz · solo la sala"), 500},
          {QStringLiteral("2 kHz"), 2000},
          {QStringLiteral("10 kHz"), 10000},
          {QStringLiteral("20 kHz"), 20000}};
}

std::vector<Option<int>> pointOptions() {
  std::vector<Option<int>> list;
  // Labels and values both come from MicPattern's list, so a point count added there appears here
  // without another edit.
  for (const int n : MicPattern::options) list.push_back({integer(n), n});
  return list;
}

// "No" carries 0, so switching the countdown off is an ordinary value and needs no separate flag.
std::vector<Option<int>> countdownOptions() {
  return {{QStringLiteral("No"), 0}, {QStringLiteral("5 s"), 5}, {QStringLiteral("10 s"), 10}};
}

std::vector<Option<int>> bandOptions() {
  std::vector<Option<int>> list;
  for (const int n : {4, 6, 8, 10}) list.push_back({integer(n), n});
  return list;
}

QString micLevelReadout(double db) {
  // The limit itself shows the dash: -119 gives "—" and -118 gives "-118 dBFS". A NaN fails the
  // comparison and shows the dash too.
  return db > -119 ? formatNumber("%.0f dBFS", db) : QStringLiteral("—");
}

QString levelReadout(double db) { return formatNumber("%.0f dBFS", db); }

QString calibrationPoints(std::size_t count) {
  // The cast picks the integer helper's signed type explicitly, as size_t is unsigned.
  return integer(static_cast<long long>(count)) + QStringLiteral(" puntos");
}

QString probeFigures(const Calibration::Probe& probe) {
  return formatNumber("Pico %.0f dBFS", probe.micPeakDb) + formatNumber(" · ruido %.0f dBFS", probe.noiseDb) +
         formatNumber(" · SNR %.0f dB", probe.snrDb);
}

}  // namespace ambio::SetupText
