#pragma once
// The calibration workflow's own failure: a complete Spanish sentence for the user.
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

}  // namespace ambio
