/*
 * Turns the configuration, the device list and the engine's state into the texts, colours, widths
 * and menu entries of the top bar. The functions keep no state and touch no widget, so they can be
 * called in any order. Levels rise as space shrinks: a level picked from the measured widths is
 * passed back to the functions that shorten or drop content for it.
 */
#include "shell/console/HeaderDecisions.h"

#include "shell/kit/Theme.h"

namespace ambio::HeaderDecisions {

using Kind = OutputEngine::CaptureState::Kind;

std::optional<AudioDevice> currentDevice(const std::optional<SpeakerConfig>& config,
                                         const std::vector<AudioDevice>& devices) {
  if (!config) return std::nullopt;
  for (const AudioDevice& device : devices) {
    if (device.uid == config->deviceUID) return device;
  }
  // An unplugged interface ends here with the same empty result as a missing configuration, so
  // callers can't tell the two apart by it.
  return std::nullopt;
}

CaptureLook capture(const std::optional<SpeakerConfig>& config,
                    const OutputEngine::CaptureState& state) {
  // Tested before the engine's state: without a configuration that processes system audio, even a
  // failed capture reads "Sin calibrar".
  if (!config || !config->processSystemAudio) {
    return {QStringLiteral("Sin calibrar"), QStringLiteral("Sin calibrar"), Theme::faint};
  }
  switch (state.kind()) {
    case Kind::off:
      return {QStringLiteral("Captura apagada"), QStringLiteral("Captura off"), Theme::faint};
    case Kind::starting:
      return {QStringLiteral("Preparando captura"), QStringLiteral("Mac…"), Theme::warn};
    case Kind::waiting:
      return {QStringLiteral("Audio del Mac · en espera"), QStringLiteral("Mac…"), Theme::accent};
    case Kind::active:
      return {QStringLiteral("Audio del Mac"), QStringLiteral("Mac"), Theme::ok};
    case Kind::failed:
      return {QStringLiteral("Captura detenida"), QStringLiteral("Captura ✕"), Theme::danger};
  }
  return {};
}

QString volumeText(double volumeDb) {
  // The negated comparison also sends NaN to "−∞". The limit applies before rounding: -60 gives
  // "−∞", while -59.96 passes and prints "-60.0 dB".
  if (!(volumeDb > -60)) return QStringLiteral("−∞");
  return QString::asprintf("%.1f dB", volumeDb);
}

QColor volumeColor(bool muted, bool bypass, bool bypassMatched) {
  if (muted) return Theme::danger;
  if (bypass && !bypassMatched) return Theme::faint;
  return Theme::text;
}

QString volumeToolTip(bool bypass, bool bypassMatched) {
  if (bypass && !bypassMatched) {
    return QStringLiteral("En bypass el volumen de la app no se aplica (como con la app cerrada)");
  }
  return QStringLiteral("Volumen general");
}

// Tries the roomiest level first, and an exact fit counts. With ideal widths 900, 700 and 500, an
// offer of 750 gives level 1; an offer of 400 fits none and still gives 2.
int level(double offeredWidth, const std::array<double, levelCount>& idealWidths) {
  for (int l = 0; l < levelCount; ++l) {
    if (idealWidths[static_cast<std::size_t>(l)] <= offeredWidth) return l;
  }
  return levelCount - 1;
}

double spacing(int level) { return level == 0 ? 14 : 10; }

double deviceNameWidth(int level) {
  switch (level) {
    case 0: return 210;
    case 1: return 150;
    default: return 120;
  }
}

bool buttonTexts(int level) { return level == 0; }

QString bypassText(int level) {
  return level < 2 ? QStringLiteral("Bypass · sin calibración") : QStringLiteral("Bypass");
}

std::optional<Pill> outputPill(int level, bool running) {
  if (running) {
    // Only a running output gives up its pill at the tightest level; a stopped one is reported at
    // every level.
    if (level >= 2) return std::nullopt;
    return Pill{QStringLiteral("Salida activa"), Theme::ok};
  }
  return Pill{QStringLiteral("Salida detenida"), Theme::danger};
}

QString captureText(int level, const CaptureLook& look) {
  return level >= 2 ? look.shortText : look.text;
}

QString deviceValue(const std::optional<QString>& snapshotLabel,
                    const std::optional<AudioDevice>& current) {
  // Presence decides, not content: a label that is set but empty still hides the device's name.
  if (snapshotLabel) return *snapshotLabel;
  if (current) return current->name;
  return QStringLiteral("Elegir…");
}

std::vector<DeviceEntry> deviceEntries(const std::vector<AudioDevice>& outputDevices,
                                       const std::optional<SpeakerConfig>& config) {
  std::vector<DeviceEntry> entries;
  for (const AudioDevice& device : outputDevices) {
    if (device.outputChannels <= 1) continue;
    DeviceEntry entry;
    entry.device = device;
    entry.text = device.name + QStringLiteral(" · ") + QString::number(device.outputChannels) +
                 QStringLiteral(" salidas");
    entry.checked = config && config->deviceUID == device.uid;
    entries.push_back(std::move(entry));
  }
  return entries;
}

QString layoutValue(const std::optional<SpeakerConfig>& config) {
  return config ? config->layout.rawValue() : QStringLiteral("—");
}

std::optional<SpeakerConfig> changeLayout(const std::optional<SpeakerConfig>& config,
                                          const std::optional<AudioDevice>& device,
                                          SpeakerLayout layout) {
  // Nothing to change without a configuration. Otherwise the edit is made on a copy and the
  // caller's configuration stays as it was.
  if (!config) return std::nullopt;
  SpeakerConfig next = *config;
  if (device) {
    const SpeakerConfig suggested = SpeakerConfig::suggested(*device, layout);
    for (Speaker speaker : layout.speakers()) {
      // Existing settings win over suggested ones, and those of speakers outside the new layout
      // are not erased, so switching back finds them again. Going from two configured speakers to
      // a layout with a third adds just the third.
      if (next.settings.contains(speaker)) continue;
      if (auto it = suggested.settings.find(speaker); it != suggested.settings.end()) {
        next.settings.emplace(speaker, it->second);
      }
    }
  }
  next.layout = layout;
  return next;
}

}  // namespace ambio::HeaderDecisions
