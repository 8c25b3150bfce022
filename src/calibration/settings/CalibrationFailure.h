#pragma once
// The calibration workflow's own failures: complete Spanish sentences for the user.
#include <QString>
#include <stdexcept>

namespace ambio {

class CalibrationFailure : public std::runtime_error {
 public:
  explicit CalibrationFailure(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  explicit CalibrationFailure(const char* utf8) : CalibrationFailure(QString::fromUtf8(utf8)) {}

  const QString& message() const { return message_; }

 private:
  QString message_;
};

// The measurement microphone went away during a job (unplugged, or gone with its interface).
// Unlike a CalibrationFailure, which costs one speaker and lets a pass go on, it ends the job:
// every later measurement would fail the same way.
class MicrophoneGone : public std::runtime_error {
 public:
  MicrophoneGone() : std::runtime_error("El micrófono dejó de grabar.") {}
  QString message() const { return QString::fromUtf8(what()); }
};

}  // namespace ambio
