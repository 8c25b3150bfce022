/*
 * Builds the wording and the modal boxes for a start that finds its settings already in use. The
 * text functions feed the make functions, which return a box without showing it, and the tell and
 * ask functions run that box and delete it. Only askToOpenHere() brings back a decision.
 */
#include "shell/app/SecondStart.h"

#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "shell/kit/Brand.h"

namespace ambio::SecondStart {

namespace {

// The box has no parent, so the caller owns it. `title` becomes the headline in the box, while the
// window title is the brand name.
QMessageBox* makeBox(const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, Brand::name, title);
  box->setInformativeText(text);
  return box;
}

}  // namespace

QString notAnsweringTitle() { return Brand::name + QStringLiteral(" no responde"); }

QString notAnsweringText(qint64 pid) {
  // A pid of 4321 adds " (proceso 4321)"; 0 or less adds nothing, and the sentence still reads
  // whole.
  const QString process = pid > 0 ? QStringLiteral(" (proceso ") + QString::number(pid) + QLatin1Char(')') : QString();
  return QStringLiteral("Ya está abierto con estos ajustes") + process +
         QStringLiteral(", pero no respondió. Espera un momento y vuelve a abrirlo; si sigue sin responder, "
                        "termina ese proceso antes.");
}

QString elsewhereTitle() { return Brand::name + QString::fromUtf8(" está abierto en otro equipo"); }

QString elsewhereText(const QString& host) {
  return QString::fromUtf8("Sus ajustes están en uso en «") + host +
         QString::fromUtf8("», que comparte esta carpeta personal. Ciérralo allí y vuelve a abrirlo aquí. Si allí "
                           "ya no está abierto (el equipo se apagó sin cerrarlo), puedes abrirlo aquí de todos "
                           "modos; si los dos siguieran abiertos, uno borraría los cambios del otro.");
}

QMessageBox* makeNotAnsweringBox(qint64 pid) {
  QMessageBox* box = makeBox(notAnsweringTitle(), notAnsweringText(pid));
  box->setDefaultButton(box->addButton(quitText, QMessageBox::AcceptRole));
  return box;
}

QMessageBox* makeElsewhereBox(const QString& host) {
  QMessageBox* box = makeBox(elsewhereTitle(), elsewhereText(host));
  box->addButton(openHereText, QMessageBox::DestructiveRole);
  QPushButton* quit = box->addButton(quitText, QMessageBox::RejectRole);
  // Return or Escape by habit never opens a second copy.
  box->setDefaultButton(quit);
  // Closing the box counts as this button too, so dismissing it means not opening.
  box->setEscapeButton(quit);
  return box;
}

void tellNotAnswering(qint64 pid) {
  const std::unique_ptr<QMessageBox> box(makeNotAnsweringBox(pid));
  box->exec();
}

bool askToOpenHere(const QString& host) {
  const std::unique_ptr<QMessageBox> box(makeElsewhereBox(host));
  box->exec();
  // Only the open-here button has the destructive role; any other outcome, including no clicked
  // button, gives false.
  return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole;
}

}  // namespace ambio::SecondStart
