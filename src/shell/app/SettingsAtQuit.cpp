/*
 * Repeats the write of unsaved settings until it succeeds or the answer is to quit. finish() knows
 * nothing of boxes: it calls the Ask it is given, which askFor() picks beforehand.
 */
#include "shell/app/SettingsAtQuit.h"

#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <memory>

#include "platform/defaults/UserDefaults.h"
#include "shell/kit/Brand.h"

namespace ambio::SettingsAtQuit {

QString unsavedText(const QString& reason) {
  return QStringLiteral("No se pudieron guardar los ajustes: ") + reason +
         QString::fromUtf8(". Los cambios que no se guardaron se perderán al salir.");
}

bool finish(platform::UserDefaults& defaults, const Ask& ask) {
  while (defaults.writeUnsaved() != 0) {
    // Read after the failed write, so the sentence gives the reason of the latest attempt; the
    // reason is left blank when none was recorded.
    const auto& health = defaults.health();
    if (ask(unsavedText(health.writeFailure.value_or(QString()))) == Choice::quit) return false;
  }
  return true;
}

QMessageBox* makeBox(const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, Brand::name, text);
  // Return tries again: a key pressed by habit does not throw the changes away.
  box->setDefaultButton(box->addButton(QStringLiteral("Reintentar"), QMessageBox::AcceptRole));
  box->setEscapeButton(box->addButton(QStringLiteral("Salir sin guardar"), QMessageBox::RejectRole));
  return box;
}

Choice askWithBox(const QString& text) {
  const std::unique_ptr<QMessageBox> box(makeBox(text));
  box->exec();
  // Only the default button means retry, so Escape and closing the box end the loop in finish().
  return box->clickedButton() == box->defaultButton() ? Choice::retry : Choice::quit;
}

Choice tellOnStandardError(const QString& text) {
  std::fprintf(stderr, "tessaro-ambio: %s\n", qUtf8Printable(text));
  // Always answering quit makes finish() stop after a single failed write instead of looping with
  // nobody there.
  return Choice::quit;
}

Ask askFor(bool picture, bool terminated) {
  if (picture || terminated) return tellOnStandardError;
  return askWithBox;
}

}  // namespace ambio::SettingsAtQuit
