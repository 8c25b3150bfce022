/*
 * Maps engine, settings and device values to the footer's texts and choices, with no state of its
 * own. Where several messages could apply, the first match wins and the rest are dropped.
 */
#include "shell/console/FooterDecisions.h"

namespace ambio::FooterDecisions {

namespace {

// Shared by errorText and showsRetry, so both judge a failed capture alike.
bool captureFailed(const OutputEngine::Stats& stats, const std::optional<SpeakerConfig>& config) {
  return config && config->processSystemAudio &&
         stats.capture.kind() == OutputEngine::CaptureState::Kind::failed;
}

}  // namespace

std::optional<QString> errorText(const OutputEngine::Stats& stats,
                                 const std::optional<SpeakerConfig>& config) {
  // An error that is present but empty counts as none, so a capture failure can still be told.
  if (stats.lastError && !stats.lastError->empty()) return QString::fromStdString(*stats.lastError);
  // A failed capture without a message gives no error line, while showsRetry still holds.
  if (captureFailed(stats, config) && !stats.capture.message().empty()) {
    return QString::fromStdString(stats.capture.message());
  }
  return std::nullopt;
}

std::optional<QString> settingsText(const platform::UserDefaults::Health& health) {
  // A failed write hides an unreadable file until it clears.
  if (health.writeFailure) return QStringLiteral("No se pudieron guardar los ajustes: ") + *health.writeFailure;
  if (health.unreadableCopy)
    return QStringLiteral("No se pudieron leer los ajustes; se guardó una copia en ") + *health.unreadableCopy;
  return std::nullopt;
}

std::optional<QString> unreadableConfigText(const std::optional<QString>& copyKey, const QString& settingsFile) {
  if (!copyKey) return std::nullopt;
  return QString::fromUtf8("No se pudo leer la configuración guardada; se guardó una copia con la clave «") + *copyKey +
         QString::fromUtf8("» en ") + (settingsFile.isEmpty() ? QStringLiteral("los ajustes") : settingsFile);
}

bool showsRetry(const OutputEngine::Stats& stats, const std::optional<SpeakerConfig>& config) {
  return captureFailed(stats, config);
}

QString retryToolTip(const OutputEngine::Stats& stats) {
  return QString::fromStdString(stats.capture.message());
}

QString applyToolTip(const std::optional<QString>& applyMessage) {
  if (applyMessage && !applyMessage->isEmpty()) return *applyMessage;
  return QStringLiteral(
      "Escribe en la interfaz qué altavoz hay en cada salida, para que las apps envíen el formato "
      "correcto");
}

OutputControl outputControl(const std::optional<AudioDevice>& device, std::uint32_t defaultOutput) {
  if (!device) return OutputControl::none;
  // With device 7 and default output 7 the result is the mark; with default output 9 it is the
  // button.
  return device->id == defaultOutput ? OutputControl::mark : OutputControl::button;
}

QString backendText(const char* backendName) {
  // The null test must come before the dereference; null and empty both give "Audio: ?".
  return QStringLiteral("Audio: ") + QString::fromUtf8(backendName && *backendName ? backendName : "?");
}

}  // namespace ambio::FooterDecisions
