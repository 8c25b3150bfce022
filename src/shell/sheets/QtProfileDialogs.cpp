/*
 * Shows file panels and message boxes modally and reduces each outcome to a path, a yes or no, or
 * nothing. Each dialog is created on the heap under a QPointer, run in a nested event loop and
 * then deleted, because its parent may be destroyed, and the dialog with it, before the loop
 * returns. Results are therefore read only after checking that the dialog still exists.
 */
#include "shell/sheets/QtProfileDialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>

namespace ambio {

namespace {

const QString jsonFilter = QStringLiteral("JSON (*.json)");

// The dialog's parent may go while it runs; the dialog then goes with it.
template <class Dialog>
int run(QPointer<Dialog>& dialog) {
  const int result = dialog->exec();
  return dialog ? result : QDialog::Rejected;
}

// A cancelled or destroyed dialog gives no path. run() reports Rejected for a destroyed one, which
// stops the condition before the pointer is used; deleting the null pointer afterwards does
// nothing.
std::optional<QString> chosen(QPointer<QFileDialog>& dialog) {
  std::optional<QString> path;
  if (run(dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) path = dialog->selectedFiles().front();
  delete dialog.data();
  return path;
}

}  // namespace

std::optional<QString> QtProfileDialogs::saveFile(QWidget* parent, const QString& fileName, const QString& message) {
  QPointer<QFileDialog> dialog = new QFileDialog(parent, message);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(jsonFilter);
  // A name typed without a suffix gets one: "Sala" is returned as "Sala.json".
  dialog->setDefaultSuffix(QStringLiteral("json"));
  dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  dialog->selectFile(fileName);
  return chosen(dialog);
}

std::optional<QString> QtProfileDialogs::openFile(QWidget* parent, const QString& message) {
  QPointer<QFileDialog> dialog = new QFileDialog(parent, message);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setNameFilter(jsonFilter);
  return chosen(dialog);
}

bool QtProfileDialogs::confirm(QWidget* parent, const QString& title, const QString& message, const QString& action) {
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
  box->setInformativeText(message);
  QPushButton* destructive = box->addButton(action, QMessageBox::DestructiveRole);
  QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
  // Return and Escape both lead to Cancel, so the action needs a deliberate choice of its own
  // button.
  box->setDefaultButton(cancel);
  box->setEscapeButton(cancel);
  run(box);
  // A box that went with its parent counts as a refusal.
  const bool confirmed = box && box->clickedButton() == destructive;
  delete box.data();
  return confirmed;
}

void QtProfileDialogs::alert(QWidget* parent, const QString& title, const QString& message) {
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
  box->setInformativeText(message);
  box->setEscapeButton(box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole));
  run(box);
  delete box.data();
}

}  // namespace ambio
