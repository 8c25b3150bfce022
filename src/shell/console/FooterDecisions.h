#pragma once
// What the footer bar shows, decided from the model's values. Pure functions.
#include <QString>
#include <cstdint>
#include <optional>

#include "audio/devices/AudioDevice.h"
#include "audio/engine/OutputEngine.h"
#include "audio/model/SpeakerConfig.h"
#include "platform/defaults/UserDefaults.h"

namespace ambio::FooterDecisions {

// The engine's last error wins; else a failed capture's sentence while the configuration
// processes system audio; else none.
std::optional<QString> errorText(const OutputEngine::Stats& stats,
                                 const std::optional<SpeakerConfig>& config);

// The settings line: why the defaults could not be written ("No se pudieron guardar los
// ajustes: …"), else where a file that could not be read was kept; none while all is well.
std::optional<QString> settingsText(const platform::UserDefaults::Health& health);

// Where a stored configuration that could not be read was kept, under `copyKey` in the settings
// file (none for settings kept in memory); none when it read.
std::optional<QString> unreadableConfigText(const std::optional<QString>& copyKey, const QString& settingsFile);

// "Reintentar" shows for a failed capture while a configuration processes system audio.
bool showsRetry(const OutputEngine::Stats& stats, const std::optional<SpeakerConfig>& config);
QString retryToolTip(const OutputEngine::Stats& stats);

QString applyToolTip(const std::optional<QString>& applyMessage);

// The system-output control for the configured interface.
enum class OutputControl { none, mark, button };
OutputControl outputControl(const std::optional<AudioDevice>& device, std::uint32_t defaultOutput);

// The line naming the audio hardware in use ("Audio: PipeWire", "Audio: Estudio virtual").
QString backendText(const char* backendName);

inline constexpr double errorMaxWidth = 520;

}  // namespace ambio::FooterDecisions
