#include "shell/kit/SheetLook.h"

#include <QDialog>
#include <QLabel>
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
  if (sheet.parentWidget()) sheet.setWindowModality(Qt::WindowModal);
  sheet.setWindowTitle(title);
  auto* column = new QVBoxLayout(&sheet);
  column->setContentsMargins(margin, margin, margin, margin);
  column->setSpacing(rowSpacing);
  return column;
}

QFont titleFont() { return Theme::systemFont(titlePx, Theme::Weight::semibold); }

QLabel* label(const QString& text, const QFont& font, const QColor& color) {
  auto* l = new QLabel(text);
  l->setFont(font);
  setTextColor(*l, color);
  return l;
}

void setTextColor(QWidget& widget, const QColor& color) {
  QPalette pal = widget.palette();
  pal.setColor(QPalette::WindowText, color);
  widget.setPalette(pal);
}

}  // namespace ambio::SheetLook
