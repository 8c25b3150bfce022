#pragma once
// The file panels, the confirmation and the alerts of the saved-calibrations menu, behind one
// small interface so that tests answer them without a desktop. QtProfileDialogs shows Qt's.
//
// Main thread only. Each call may run a nested event loop: the caller's widgets can be gone
// when it returns.
#include <QString>
#include <optional>

class QWidget;

namespace ambio {

class ProfileDialogs {
 public:
  virtual ~ProfileDialogs() = default;

  // The path chosen to save a JSON file under, proposing `fileName`; none when cancelled.
  virtual std::optional<QString> saveFile(QWidget* parent, const QString& fileName, const QString& message) = 0;
  // The JSON file chosen to open; none when cancelled.
  virtual std::optional<QString> openFile(QWidget* parent, const QString& message) = 0;
  // True when the user chose the destructive `action`; cancelling gives false.
  virtual bool confirm(QWidget* parent, const QString& title, const QString& message, const QString& action) = 0;
  // A message with one "OK" button.
  virtual void alert(QWidget* parent, const QString& title, const QString& message) = 0;
};

}  // namespace ambio
