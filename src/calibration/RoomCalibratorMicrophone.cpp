// The calibrator's side of the microphone: the input devices, microphone calibration files and
// the meter while no job runs.
#include <QStandardPaths>
#include <system_error>

#include "audio/devices/HAL.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"

namespace ambio {

namespace fs = std::filesystem;

namespace {

// Copies `from` over `to` through a temporary file beside `to`, so that a failed or partial
// copy never leaves `to` missing (the chosen file may itself be `to`, under another name).
bool copyReplacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::path temporary = to.parent_path() / (to.filename().string() + ".partial");
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, to, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal()) return true;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

// ---- the devices ----

std::vector<AudioDevice> RoomCalibrator::inputDevices() const {
  std::vector<AudioDevice> list;
  for (const hw::ObjectID id : HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropDevices))) {
    auto device = AudioDevice::load(id);
    if (device.inputChannels > 0) list.push_back(std::move(device));
  }
  return list;
}

// ---- microphone calibration files ----

fs::path RoomCalibrator::micCalFolder() {
  const fs::path support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  return support / "Tessaro Ambio" / "Micrófono";
}

namespace {

const QString& unreadableMicFile() {
  static const QString text =
      QString::fromUtf8("No se pudo leer el archivo de calibración (se esperan líneas «frecuencia dB»).");
  return text;
}

// A file far larger than any maker's is refused before it is read: its lines were never looked
// at, so the complaint about them would be the wrong reason.
const QString& oversizedMicFile() {
  static const QString text = QString::fromUtf8(
      "El archivo de calibración es demasiado grande (más de 1 MB) para ser la corrección de un micrófono.");
  return text;
}

}  // namespace

void RoomCalibrator::loadMicCalibration(const fs::path& file) {
  auto cal = MicCalibration::load(file);
  if (!cal) {
    error_.set(MicCalibration::isOversized(file) ? oversizedMicFile() : unreadableMicFile());
    return;
  }
  // A good file answers the complaint about a bad one; any other error stays.
  if (*error_ == unreadableMicFile() || *error_ == oversizedMicFile()) error_.set(std::nullopt);
  const fs::path destination = micCalFolder() / file.filename();
  fs::path stored = file;
  if (!sameFile(file, destination)) {
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (copyReplacing(file, destination)) stored = destination;
  } else {
    stored = destination;
  }
  micCal_.set(std::move(cal));
  const QString path = QString::fromStdString(stored.string());
  editSettings([&path](Settings& s) { s.micCalPath = path; });
}

void RoomCalibrator::clearMicCalibration() {
  micCal_.set(std::nullopt);
  editSettings([](Settings& s) { s.micCalPath.reset(); });
}

// ---- the meter ----

void RoomCalibrator::startMeter() { microphone_.startMeter(); }

void RoomCalibrator::stopMeter() {
  microphone_.stopMeter();
  if (*busy_) return;  // the recorder belongs to the running job
  microphone_.close();
}

}  // namespace ambio
