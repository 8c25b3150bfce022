/*
 * Checks that Qt's own save dialog and line-edit context menu show Spanish text once the
 * translations are installed on the application. The save call does not return while its modal
 * dialog is open, so a polling timer is armed first. From inside the dialog's event loop the timer
 * collects the visible texts and then rejects the dialog, which hands control back to the test
 * without a path.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "shell/UiTest.h"
#include "shell/app/QtTranslations.h"
#include "shell/sheets/ProfileMenuModel.h"
#include "shell/sheets/QtProfileDialogs.h"

using namespace ambio;

namespace {

QStringList texts(const QWidget& root) {
  QStringList out;
  for (const QLabel* l : root.findChildren<QLabel*>())
    if (l->isVisible()) out << l->text();
  for (const QAbstractButton* b : root.findChildren<QAbstractButton*>())
    if (b->isVisible()) out << b->text();
  return out;
}

// Answers the next modal dialog that comes up: `look` at it, then close it.
void whenModal(std::function<void(QWidget&)> look) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, look] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    // Stopped before `look` runs: `look` may spin the event loop, as qWait does below, and another
    // tick would then handle the same dialog twice.
    poll->stop();
    poll->deleteLater();
    look(*modal);
    // Rejecting counts as a cancel, which is why the save call below yields no path.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
  poll->start(10);
}

}  // namespace

// The application is Spanish whatever the desktop's locale: this binary runs under C.UTF-8.
TEST(QtTranslations, QtsOwnDialogsAndMenusSpeakSpanish) {
  uitest::installLook();
  ASSERT_TRUE(QtTranslations::install(*qApp)) << "qt6-translations-l10n is not installed";

  QStringList shown;
  whenModal([&](QWidget& dialog) {
    dialog.resize(720, 440);
    QTest::qWait(0);
    shown = texts(dialog);
    uitest::saveArtifact(dialog.grab().toImage(), QStringLiteral("file-dialog-es.png"));
  });
  QtProfileDialogs dialogs;
  const auto path = dialogs.saveFile(nullptr, QStringLiteral("Sala.json"), ProfileMenuModel::exportMessage);
  EXPECT_FALSE(path.has_value());
  for (const char* text : {"Ver en:", "&Nombre de fichero:", "Ficheros de tipo:", "&Guardar", "Cancelar"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << shown.join(" | ").toStdString();
  // The English source texts must be gone too, so a dialog that mixes both languages fails.
  for (const char* english : {"Look in:", "File &name:", "Files of type:", "&Save", "Cancel"})
    EXPECT_FALSE(shown.contains(QString::fromUtf8(english))) << english;

  QLineEdit field;
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList items;
  // A tab separates the label from the shortcut, so a text like "&Copiar", tab, "Ctrl+C" is
  // compared as "&Copiar".
  for (const QAction* a : menu->actions())
    if (!a->isSeparator()) items << a->text().section(QLatin1Char('\t'), 0, 0);  // without the shortcut
  EXPECT_TRUE(items.contains(QStringLiteral("&Copiar"))) << items.join(" | ").toStdString();
  EXPECT_TRUE(items.contains(QStringLiteral("&Pegar"))) << items.join(" | ").toStdString();
}
