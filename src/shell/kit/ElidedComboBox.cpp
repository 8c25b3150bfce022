#include "shell/kit/ElidedComboBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace ambio {

ElidedComboBox::ElidedComboBox(QWidget* parent) : QComboBox(parent) {}

// The style's text field, less the pixel it keeps free on either side when it draws the text.
int ElidedComboBox::textWidth() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString ElidedComboBox::elided(const QString& text) const {
  return fontMetrics().elidedText(text, Qt::ElideRight, textWidth());
}

QString ElidedComboBox::shownText() const { return elided(currentText()); }

// As QComboBox paints itself, with the text cut to the field.
void ElidedComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  if (currentIndex() < 0 && !placeholderText().isEmpty()) {
    option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    option.currentText = placeholderText();
  }
  option.currentText = elided(option.currentText);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace ambio
