// Writing the speaker layout into the interface: its preferred channel layout and stereo pair,
// which other applications read to send each channel to the right speaker. The earlier values
// are copied once per interface into two user-default keys that nothing reads back.
//
// Main thread only; the hardware writes and reads are synchronous.
#include <cstring>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/devices/HAL.h"
#include "audio/store/SpeakerStore.h"

namespace ambio {

namespace hw = platform::hw;

namespace {

// Output channel n's label is entry n − 1: the label of the speaker assigned to it (the later
// speaker in layout order when two share a channel), unknown for a channel without a speaker.
// Speakers assigned beyond the device's channels are left out.
std::vector<std::uint32_t> channelLabels(const SpeakerConfig& config, int outputChannels) {
  std::vector<std::uint32_t> labels(static_cast<std::size_t>(std::max(outputChannels, 0)),
                                    hw::kChannelLabelUnknown);
  for (const Speaker speaker : config.layout.speakers()) {
    const auto it = config.settings.find(speaker);
    const int channel = it == config.settings.end() ? 0 : it->second.channel;
    if (channel >= 1 && channel <= outputChannels) labels[static_cast<std::size_t>(channel - 1)] = speaker.channelLabel();
  }
  return labels;
}

// The layout record as the hardware takes it: a 12-byte header, then one 20-byte description
// per channel, and never shorter than a record with one description.
std::vector<std::byte> layoutRecord(const std::vector<std::uint32_t>& labels) {
  std::vector<std::byte> bytes(hw::ChannelLayout::sizeFor(labels.size()), std::byte{0});
  hw::ChannelLayout header;
  header.tag = hw::kLayoutTagUseChannelDescriptions;
  header.bitmap = 0;
  header.numberDescriptions = static_cast<std::uint32_t>(labels.size());
  std::memcpy(bytes.data(), &header, offsetof(hw::ChannelLayout, descriptions));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    hw::ChannelDescription description;
    description.label = labels[i];
    std::memcpy(bytes.data() + offsetof(hw::ChannelLayout, descriptions) + i * sizeof description, &description,
                sizeof description);
  }
  return bytes;
}

platform::DefaultsArray numbers(const auto& values) {
  platform::DefaultsArray array;
  for (const std::uint32_t v : values) array.emplace_back(v);
  return array;
}

const hw::PropertyAddress layoutAddress{hw::kPropPreferredChannelLayout, hw::kScopeOutput, hw::kElementMain};
const hw::PropertyAddress stereoAddress{hw::kPropPreferredStereoChannels, hw::kScopeOutput, hw::kElementMain};

}  // namespace

std::optional<std::array<std::uint32_t, 2>> SpeakerStore::stereoTarget() const {
  if (!config()) return std::nullopt;
  const auto channelOf = [&](Speaker s) {
    const auto it = config()->settings.find(s);
    return it == config()->settings.end() ? 0 : it->second.channel;
  };
  const int left = channelOf(Speaker::L);
  const int right = channelOf(Speaker::R);
  if (left <= 0 || right <= 0) return std::nullopt;
  return std::array{static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right)};
}

void SpeakerStore::applyToSystem(const AudioDevice& device) {
  if (!config() || config()->deviceUID != device.uid) return;
  const SpeakerConfig& current = *config();

  // Backups never replace an entry, and keep the entries of other interfaces.
  const auto backupOnce = [&](const QString& backupKey, const auto& read) {
    const auto stored = defaults_.dictionaryValue(backupKey);
    if (stored && stored->contains(device.uid)) return;
    const auto values = read();
    if (!values) return;
    platform::DefaultsDictionary dictionary = defaults_.dictionaryValue(backupKey).value_or(platform::DefaultsDictionary{});
    dictionary.insert_or_assign(device.uid, numbers(*values));
    defaults_.set(backupKey, std::move(dictionary));
  };
  backupOnce(backupKey, [&] { return std::optional(device.layout); });

  const std::vector<std::uint32_t> labels = channelLabels(current, device.outputChannels);
  const std::vector<std::byte> record = layoutRecord(labels);
  const hw::Status status = hw::setPropertyData(device.id, layoutAddress, 0, nullptr,
                                                static_cast<std::uint32_t>(record.size()), record.data());
  const std::vector<std::uint32_t> readBack = HAL::outputLayoutLabels(device.id);

  bool pairAccepted = true;
  if (const auto pair = stereoTarget()) {
    backupOnce(stereoBackupKey, [&] { return HAL::stereoPair(device.id); });
    hw::setPropertyData(device.id, stereoAddress, 0, nullptr, sizeof *pair, pair->data());
    pairAccepted = HAL::stereoPair(device.id) == *pair;
  }
  const bool layoutAccepted =
      readBack.size() >= labels.size() && std::equal(labels.begin(), labels.end(), readBack.begin());
  if (status == hw::kNoError && layoutAccepted && pairAccepted) {
    setApplyMessage(QStringLiteral("Aplicado: ") + device.name + QStringLiteral(" configurada como ") +
                    current.layout.rawValue() +
                    QStringLiteral(". Apple Music y Apple TV ya pueden salir directamente por ella."));
  } else {
    setApplyMessage(QStringLiteral("macOS no aceptó la configuración (error ") + QString::number(status) +
                    QStringLiteral("). ") + QStringLiteral("Tessaro Ambio") +
                    QStringLiteral(" seguirá enviando cada canal a su salida con su propio mapa."));
  }
}

}  // namespace ambio
