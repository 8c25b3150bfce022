#include <QStandardPaths>
#include <cmath>
#include <system_error>

#include "audio/HAL.h"
#include "audio/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"

#include "calibration/CalibrationText.h"
#include "platform/async/Sleep.h"
#include "platform/dispatch/MainQueue.h"

namespace ambio {

namespace fs = std::filesystem;
using platform::Clock;

namespace {

constexpr double kRateHz = 48000;

std::optional<double> nominalRate(hw::ObjectID device) {
  double rate = 0;
  std::uint32_t size = sizeof rate;
  if (hw::getPropertyData(device, HAL::address(hw::kPropNominalSampleRate), 0, nullptr, size, &rate) != hw::kNoError)
    return std::nullopt;
  return rate;
}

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

// ---- the microphone's device ----

std::optional<hw::ObjectID> RoomCalibrator::micDevice() const {
  if (!settings_->micUID) return std::nullopt;
  for (const hw::ObjectID id : HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropDevices)))
    if (HAL::getString(id, HAL::address(hw::kPropDeviceUID)) == settings_->micUID) return id;
  return std::nullopt;
}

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

void RoomCalibrator::startMeter() {
  if (recorder_) return;
  const auto device = micDevice();
  if (!device) return;
  if (hw::micAuthorizationStatus() != hw::MicAuthorization::authorized) return;
  auto recorder = std::make_shared<MicRecorder>(*device, std::max(settings_->micChannel - 1, 0));
  try {
    recorder->start();
  } catch (const MicRecorder::Failure&) {
    return;  // a meter that cannot start stays off without a message
  }
  recorder_ = std::move(recorder);
  runMeterTimer();
}

void RoomCalibrator::runMeterTimer() {
  meterTimer_ = std::make_unique<platform::ClockTimer>(this);
  connect(meterTimer_.get(), &platform::ClockTimer::timeout, this, [this] {
    if (!recorder_) return;
    const float peak = recorder_->takePeak();
    micLevelDb_.set(peak > 0 ? 20 * std::log10(static_cast<double>(peak)) : -120.0);
  });
  meterTimer_->start(Clock::fromMilliseconds(100));
}

void RoomCalibrator::stopMeter() {
  meterTimer_.reset();
  micLevelDb_.set(-120);
  if (*busy_) return;  // the recorder belongs to the running job
  closeRecorder();
}

void RoomCalibrator::closeRecorder() {
  if (!recorder_) return;
  recorder_->close();
  recorder_.reset();
}

// ---- preparing to measure ----

QCoro::Task<bool> RoomCalibrator::askMicPermission(platform::JobToken token) {
  switch (hw::micAuthorizationStatus()) {
    case hw::MicAuthorization::authorized:
      co_return true;
    case hw::MicAuthorization::notDetermined:
      break;
    default:
      co_return false;
  }
  auto answer = permissionAnswer_.wait(token);
  QPointer<RoomCalibrator> self(this);
  hw::requestMicAccess([self](bool granted) {
    platform::postToMain(self.data(), [self, granted] {
      if (self) self->permissionAnswer_.resume(granted);
    });
  });
  const bool granted = co_await answer;
  co_return granted;
}

QCoro::Task<> RoomCalibrator::ensureMicRate(platform::JobToken token, hw::ObjectID device) {
  const auto rate = nominalRate(device);
  if (rate && std::fabs(*rate - kRateHz) <= 1) co_return;
  const double wanted = kRateHz;
  hw::setPropertyData(device, HAL::address(hw::kPropNominalSampleRate), 0, nullptr, sizeof wanted, &wanted);
  co_await platform::sleepFor(token, Clock::fromMilliseconds(500));
  const auto now = nominalRate(device);
  if (now && std::fabs(*now - kRateHz) < 1) co_return;
  throw Failure(micRateRefusal(now));
}

QCoro::Task<> RoomCalibrator::prepare(platform::JobToken token) {
  if (!speakers_.config()) throw Failure("Primero elige la interfaz y el formato de altavoces.");
  if (!output_.stats().running) throw Failure("La salida a la interfaz no está activa.");
  const auto device = micDevice();
  if (!device) throw Failure("Elige el micrófono de medición.");
  const bool allowed = co_await askMicPermission(token);
  if (!allowed) throw Failure(micDenied());
  co_await ensureMicRate(token, *device);
  const int channel = settings_->micChannel;
  if (channel < 1 || channel > HAL::channelCount(*device, hw::kScopeInput)) throw Failure("Elige la entrada del micrófono.");

  // One I/O procedure per recorder: the old one stops before the new one opens.
  closeRecorder();
  auto recorder = std::make_shared<MicRecorder>(*device, channel - 1);
  recorder->start();
  recorder_ = recorder;

  for (int sleeps = 0; recorder->stamps().written < 0; ++sleeps) {
    if (sleeps == 40) {
      finish();
      throw Failure("El micrófono no envía audio. Comprueba la interfaz y el permiso de micrófono.");
    }
    co_await platform::sleepFor(token, Clock::fromMilliseconds(50));
  }
  output_.beginMeasuring();
  co_await platform::sleepFor(token, Clock::fromMilliseconds(300));
}

}  // namespace ambio
