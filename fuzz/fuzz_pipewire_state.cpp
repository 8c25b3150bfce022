// The PipeWire backend's state file (the layouts and stereo pairs written to devices, by UID)
// with any content. Whatever reads is written back whole by the next change (a stereo pair
// written to another device) and reads again as the same.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>

#include "FuzzInput.h"
#include "platform/hardware/pipewire/PipeWireState.h"

using ambio::platform::hw::pipewire::PipeWireState;

namespace {

const std::string& statePath() {
  static const std::string* path = [] {
    ambio::fuzz::keepScratchInMemory();
    static QTemporaryDir folder;
    return new std::string(folder.filePath(QStringLiteral("pipewire-hardware.json")).toStdString());
  }();
  return *path;
}

bool same(const PipeWireState::Device* a, const PipeWireState::Device* b) {
  if (!a || !b) return a == b;
  return a->layoutTag == b->layoutTag && a->layout == b->layout && a->stereoPair == b->stereoPair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile file(QString::fromStdString(statePath()));
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // The devices the file names, as far as it is JSON at all.
  std::vector<std::string> uids;
  const auto devices = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("devices")).toObject();
  for (auto it = devices.begin(); it != devices.end(); ++it) uids.push_back(it.key().toStdString());
  const std::string probe = "fuzz-probe-" + std::to_string(uids.size());

  PipeWireState read(statePath());
  FUZZ_CHECK(read.find(probe) == nullptr || std::find(uids.begin(), uids.end(), probe) != uids.end());
  read.setStereoPair(probe, {1, 2});
  PipeWireState again(statePath());
  for (const std::string& uid : uids) FUZZ_CHECK(same(read.find(uid), again.find(uid)));
  FUZZ_CHECK(same(read.find(probe), again.find(probe)));
  return 0;
}
