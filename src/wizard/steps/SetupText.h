#pragma once
// The texts of the setup step and its settings form: the points sentence, the plug-in warning,
// the pickers' option lists and the readouts. Numbers are written with a decimal point
// whatever the process locale.
#include <QString>
#include <optional>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/eq/TargetCurve.h"
#include "audio/model/Speaker.h"
#include "calibration/RoomCalibratorRecords.h"

namespace ambio::SetupText {

// "Un solo punto: …" for 1, else "<n> puntos alrededor de tu cabeza. …" with n as stored.
QString pointsSentence(int positions);
// The warning about active effects, with the speakers' raw names; none for an empty list.
std::optional<QString> pluginWarning(const std::vector<Speaker>& speakers);

// "<name> · <n> entradas".
QString microphoneOption(const AudioDevice& device);
// "<n> · <channel name>", "Entrada <n>" standing in for a missing name.
QString channelOption(int channel, const std::optional<QString>& name);
// The channels a device's picker offers: 1 to the larger of 1 and its input count.
int channelCount(const AudioDevice& device);

QString curveName(TargetCurve curve);
QString curveDescription(TargetCurve curve);

// A picker's options: label and value, in order.
template <class T>
struct Option {
  QString label;
  T value;
};
std::vector<Option<double>> frequencyOptions();
std::vector<Option<int>> pointOptions();
std::vector<Option<int>> countdownOptions();
std::vector<Option<int>> bandOptions();
// The index of the option carrying `value`; none when no option does (nothing is selected).
template <class T>
std::optional<int> selectedIndex(const std::vector<Option<T>>& options, const T& value) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].value == value) return static_cast<int>(i);
  return std::nullopt;
}

// The live microphone level: "%.0f dBFS" above -119, else "—".
QString micLevelReadout(double db);
// The first sweep's level, "%.0f dBFS".
QString levelReadout(double db);
// "<n> puntos" of a loaded microphone calibration.
QString calibrationPoints(std::size_t count);
// "Pico … dBFS · ruido … dBFS · SNR … dB".
QString probeFigures(const Calibration::Probe& probe);

}  // namespace ambio::SetupText
