/*
 * Remembers each device's layout and stereo pair in a map and mirrors that map to a JSON file. The
 * file is read once, on construction; after that find answers from memory, and each setter changes
 * one entry and rewrites the whole file. Reading is forgiving: a damaged field is dropped by
 * itself and the rest of the device's entry is kept.
 */
#include "platform/hardware/pipewire/PipeWireState.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>

namespace ambio::platform::hw::pipewire {

namespace {

// A tag, label or channel as the file stores it: a whole number that fits 32 bits.
std::optional<std::uint32_t> storedWord(const QJsonValue& value) {
  // The range is checked before the cast, because converting a double that doesn't fit 32 bits is
  // undefined. The negated form also turns away NaN, for which each comparison is false. So
  // 4294967295 passes, while -1, 2.5 and a quoted "2" do not.
  const double number = value.toDouble(-1);
  if (!value.isDouble() || !(number >= 0 && number <= 4294967295.0) || number != std::floor(number)) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// The labels of a stored layout; none when one of them is not a label.
std::optional<std::vector<std::uint32_t>> storedLabels(const QJsonArray& array) {
  std::vector<std::uint32_t> labels;
  for (const auto& l : array) {
    const auto label = storedWord(l);
    // Leaving out just the bad label would move each later one down a channel.
    if (!label) return std::nullopt;
    labels.push_back(*label);
  }
  return labels;
}

}  // namespace

// Loading comes before any setter can run; otherwise the first save would replace the file with
// only the device just set.
PipeWireState::PipeWireState(std::string path) : path_(std::move(path)) { load(); }

std::string PipeWireState::defaultPath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(base).filePath("tessaro-ambio/pipewire-hardware.json").toStdString();
}

const PipeWireState::Device* PipeWireState::find(const std::string& uid) const {
  const auto it = devices_.find(uid);
  return it == devices_.end() ? nullptr : &it->second;
}

void PipeWireState::setLayout(const std::string& uid, std::uint32_t tag, std::vector<std::uint32_t> labels) {
  // Creates the entry for a device not seen before; for a known one the stereo pair stays as it
  // was.
  auto& d = devices_[uid];
  d.layoutTag = tag;
  d.layout = std::move(labels);
  save();
}

void PipeWireState::setStereoPair(const std::string& uid, std::array<std::uint32_t, 2> pair) {
  devices_[uid].stereoPair = pair;
  save();
}

void PipeWireState::load() {
  if (path_.empty()) return;
  QFile file(QString::fromStdString(path_));
  if (!file.open(QIODevice::ReadOnly)) return;
  // Text that is not valid JSON gives a null document, whose object is empty, so the loop below
  // does nothing and the state starts empty.
  const auto doc = QJsonDocument::fromJson(file.readAll());
  const auto devices = doc.object().value("devices").toObject();
  for (auto it = devices.begin(); it != devices.end(); ++it) {
    const auto entry = it.value().toObject();
    Device d;
    const QJsonArray layout = entry.value("layout").toArray();
    const auto tag = storedWord(entry.value("layoutTag"));
    // The length is checked before any label is converted: 64 labels are read, 65 give no layout
    // at all.
    const auto labels =
        std::size_t(layout.size()) <= kMaxLayoutChannels ? storedLabels(layout) : std::nullopt;
    // Tag and labels are taken together or not at all. A missing or empty layout array still
    // counts as valid labels, so a tag that needs none survives the round trip.
    if (tag && labels) {
      d.layoutTag = tag;
      d.layout = *labels;
    }
    const auto pair = entry.value("stereoPair").toArray();
    // Reading past the end of a QJsonArray gives an undefined value, which storedWord rejects, so
    // a short array is harmless here; the size test below is what turns away one of three or more.
    const auto left = storedWord(pair.at(0)), right = storedWord(pair.at(1));
    if (pair.size() == 2 && left && right) d.stereoPair = std::array<std::uint32_t, 2>{*left, *right};
    devices_[it.key().toStdString()] = std::move(d);
  }
}

void PipeWireState::save() const {
  if (path_.empty()) return;
  QJsonObject devices;
  for (const auto& [uid, d] : devices_) {
    QJsonObject entry;
    // Unset fields are left out of the file, so load finds them unset again. A double holds each
    // 32-bit whole number exactly, so tags and labels come back unchanged.
    if (d.layoutTag) {
      entry["layoutTag"] = static_cast<double>(*d.layoutTag);
      QJsonArray layout;
      for (auto l : d.layout) layout.append(static_cast<double>(l));
      entry["layout"] = layout;
    }
    if (d.stereoPair)
      entry["stereoPair"] = QJsonArray{static_cast<double>((*d.stereoPair)[0]), static_cast<double>((*d.stereoPair)[1])};
    devices[QString::fromStdString(uid)] = entry;
  }
  const QString path = QString::fromStdString(path_);
  // QSaveFile does not create directories, so on a first run the open would fail without this.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Writes to a temporary file that takes the place of the old one only at commit, so a write cut
  // short leaves the previous state readable.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QJsonDocument(QJsonObject{{"devices", devices}}).toJson());
  file.commit();
}

}  // namespace ambio::platform::hw::pipewire
