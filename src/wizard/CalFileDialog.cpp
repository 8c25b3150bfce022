#include "wizard/CalFileDialog.h"

#include <QFileDialog>

namespace ambio::CalFileDialog {

namespace {

Runner& runner() {
  static Runner current;
  return current;
}

std::optional<QString> runFileDialog(QWidget* parent) {
  // Plain and other text, .cal and .frd files, and any other file as well.
  const QString filters = QStringLiteral("Texto (*.txt *.text);;Calibración (*.cal *.frd);;Todos los archivos (*)");
  QString selectedFilter = QStringLiteral("Todos los archivos (*)");
  const QString path = QFileDialog::getOpenFileName(parent, message, QString(), filters, &selectedFilter);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<QString> run(QWidget* parent) { return runner() ? runner()(parent) : runFileDialog(parent); }

void setRunner(Runner r) { runner() = std::move(r); }

}  // namespace ambio::CalFileDialog
