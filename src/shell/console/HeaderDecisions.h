#pragma once
// What the header bar shows, decided from the model's values: the capture pill's texts and
// colour, the volume readout, the bar's level for a width, the interface and layout menus'
// entries and the layout change. Pure functions; the bar only applies them.
#include <QColor>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/engine/OutputEngine.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/model/SpeakerLayout.h"

namespace ambio::HeaderDecisions {

// The configured interface: the first listed device with the configuration's UID.
std::optional<AudioDevice> currentDevice(const std::optional<SpeakerConfig>& config,
                                         const std::vector<AudioDevice>& devices);

struct CaptureLook {
  QString text;
  QString shortText;
  QColor color;
  friend bool operator==(const CaptureLook&, const CaptureLook&) = default;
};
CaptureLook capture(const std::optional<SpeakerConfig>& config,
                    const OutputEngine::CaptureState& state);

// "−∞" at −60 dB or below, else "%.1f dB".
QString volumeText(double volumeDb);
// Danger while muted, faint while bypassed without level matching, text otherwise.
QColor volumeColor(bool muted, bool bypass, bool bypassMatched);
QString volumeToolTip(bool bypass, bool bypassMatched);

// Levels 0 (widest) to 2: the first whose ideal width fits the offered width, else 2.
inline constexpr int levelCount = 3;
int level(double offeredWidth, const std::array<double, levelCount>& idealWidths);

// What changes with the level.
double spacing(int level);
double deviceNameWidth(int level);
bool buttonTexts(int level);
QString bypassText(int level);
// The output pill's text and colour, or none when the level hides it.
struct Pill {
  QString text;
  QColor color;
  friend bool operator==(const Pill&, const Pill&) = default;
};
std::optional<Pill> outputPill(int level, bool running);
QString captureText(int level, const CaptureLook& look);

// The interface menu's face value: the screenshot label, the configured device's name, or
// "Elegir…".
QString deviceValue(const std::optional<QString>& snapshotLabel,
                    const std::optional<AudioDevice>& current);
struct DeviceEntry {
  AudioDevice device;
  QString text;  // "<name> · N salidas"
  bool checked = false;
};
// The output devices with more than one output channel, in the given order.
std::vector<DeviceEntry> deviceEntries(const std::vector<AudioDevice>& outputDevices,
                                       const std::optional<SpeakerConfig>& config);
QString layoutValue(const std::optional<SpeakerConfig>& config);

// The configuration after choosing a layout: every existing setting kept, the chosen layout's
// speakers without one take the suggestion's for the device (when the device is listed).
std::optional<SpeakerConfig> changeLayout(const std::optional<SpeakerConfig>& config,
                                          const std::optional<AudioDevice>& device,
                                          SpeakerLayout layout);

}  // namespace ambio::HeaderDecisions
