// The calibrator's side of the microphone: the input devices, microphone calibration files, the
// meter while no job runs, and preparing the microphone before a job measures.
#include <QStandardPaths>
#include <system_error>

#include "audio/devices/HAL.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/async/Sleep.h"

namespace ambio {

namespace fs = std::filesystem;
using platform::Clock;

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

}  // namespace

void RoomCalibrator::loadMicCalibration(const fs::path& file) {
  auto cal = MicCalibration::load(file);
  if (!cal) {
    error_.set(unreadableMicFile());
    return;
  }
  // A good file answers the complaint about a bad one; any other error stays.
  if (*error_ == unreadableMicFile()) error_.set(std::nullopt);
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

// ---- preparing to measure ----

QCoro::Task<> RoomCalibrator::prepare(platform::JobToken token) {
  if (!speakers_.config()) throw Failure("Primero elige la interfaz y el formato de altavoces.");
  if (!output_.stats().running) throw Failure("La salida a la interfaz no está activa.");
  const auto device = microphone_.device();
  if (!device) throw Failure("Elige el micrófono de medición.");
  const bool allowed = co_await microphone_.askPermission(token);
  if (!allowed) throw Failure(micDenied());
  co_await microphone_.ensureRate(token, *device);
  const int channel = settings_->micChannel;
  if (channel < 1 || channel > HAL::channelCount(*device, hw::kScopeInput)) throw Failure("Elige la entrada del micrófono.");

  microphone_.open(*device, channel - 1);
  if (!co_await microphone_.waitForAudio(token)) {
    finish();
    throw Failure("El micrófono no envía audio. Comprueba la interfaz y el permiso de micrófono.");
  }
  output_.beginMeasuring();
  co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
}

}  // namespace ambio
