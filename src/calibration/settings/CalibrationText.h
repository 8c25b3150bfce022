#pragma once
// Numbers as the calibration's sentences write them.
#include <QString>
#include <cmath>
#include <optional>

#include "platform/text/Format.h"

namespace ambio {

// A value as a whole number, truncated toward zero; never converted to an integer type, since a
// ratio read from silence need not be finite ("?", "∞", "−∞").
inline QString wholeNumberText(double value) {
  if (std::isnan(value)) return QStringLiteral("?");
  if (std::isinf(value)) return value > 0 ? QString::fromUtf8("∞") : QString::fromUtf8("−∞");
  const double whole = std::trunc(value);
  return platform::format("%.0f", whole == 0 ? 0.0 : whole);
}

// A signal-to-noise ratio as every text and table writes it: whole dB truncated toward zero, so a
// ratio that is warned about for being below 30 dB (or 15) never reads as 30 (or 15).
inline QString snrText(double snrDb) { return wholeNumberText(snrDb) + QStringLiteral(" dB"); }

// A speaker whose sweeps the microphone did not hear well enough to calibrate from.
inline QString speakerUnheard() {
  return QString::fromUtf8("No se oyó en el micrófono: revisa el altavoz, el cable o su amplificador.");
}

// Without a speaker configuration there is nothing to measure or to write into.
inline QString noConfiguration() { return QString::fromUtf8("Primero elige la interfaz y el formato de altavoces."); }

// "Aplicar solo niveles" after a level pass in which no speaker was heard.
inline QString noLevelApplied() {
  return QString::fromUtf8("No se aplicó ningún nivel: no se pudo medir ningún altavoz.");
}

// A speaker heard well but whose arrival was not measured at the listening position.
inline QString arrivalNotMeasured() {
  return QString::fromUtf8("No se pudo medir su llegada: se mantiene su retardo actual.");
}

// A run that must time every speaker against a main one, when the level pass heard none.
inline QString noTimingReference() {
  return QString::fromUtf8(
      "No se oyó ningún altavoz principal, y sin uno no se pueden medir los retardos: revisa los "
      "altavoces, sus cables y sus amplificadores.");
}

// The sentence that refuses a microphone left at another rate than 48000 Hz. The rate is shown
// as read, truncated to a whole number (any finite value, however absurd), 0 when it could not
// be read or is not finite.
inline QString micRateRefusal(std::optional<double> rate) {
  return QString::fromUtf8("El micrófono está a ") + wholeNumberText(rate && std::isfinite(*rate) ? *rate : 0) +
         QString::fromUtf8(" Hz. Configúralo a 48000 Hz en Configuración de Audio MIDI.");
}

}  // namespace ambio
