/*
 * Gives a dialog the shared sheet colours, title and modality, and hands back the empty column its
 * caller fills with rows.
 */
#include "shell/kit/SheetLook.h"

#include <QDialog>
#include <QPalette>
#include <QVBoxLayout>

#include "shell/kit/Theme.h"

namespace ambio::SheetLook {

QVBoxLayout* setUp(QDialog& sheet, const QString& title, int rowSpacing) {
  QPalette pal = sheet.palette();
  pal.setColor(QPalette::Window, Theme::panel);
  pal.setColor(QPalette::WindowText, Theme::text);
  sheet.setPalette(pal);
  sheet.setAutoFillBackground(true);
  // Takes effect only if set before the sheet is shown.
  if (sheet.parentWidget()) sheet.setWindowModality(Qt::WindowModal);
  sheet.setWindowTitle(title);
  // The constructor installs the layout on the sheet, which then owns it, so call this once per
  // sheet.
  auto* column = new QVBoxLayout(&sheet);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(rowSpacing);
  return column;
}

QFont titleFont() { return Theme::systemFont(titlePx, Theme::Weight::semibold); }

}  // namespace ambio::SheetLook
