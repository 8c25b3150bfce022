#pragma once
// The saved-calibrations menu's dialogs as Qt shows them: file dialogs filtered to JSON and
// message boxes with Spanish buttons.
#include "shell/sheets/ProfileDialogs.h"

namespace ambio {

class QtProfileDialogs : public ProfileDialogs {
 public:
  std::optional<QString> saveFile(QWidget* parent, const QString& fileName, const QString& message) override;
  std::optional<QString> openFile(QWidget* parent, const QString& message) override;
  bool confirm(QWidget* parent, const QString& title, const QString& message, const QString& action) override;
  void alert(QWidget* parent, const QString& title, const QString& message) override;
};

}  // namespace ambio
