#include "shell/kit/Labels.h"

#include <QLabel>
#include <QPalette>

namespace ambio::Labels {

QLabel* make(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  style(*label, font, color);
  return label;
}

void style(QLabel& label, const QFont& font, const QColor& color) {
  label.setTextFormat(Qt::PlainText);
  label.setFont(font);
  setColor(label, color);
}

// A colour the label only inherits is set all the same: left unset, it would follow the palette of
// whatever parent the label is later put in.
void setColor(QLabel& label, const QColor& color) {
  QPalette palette = label.palette();
  const bool shown = palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color;
  if (shown && label.testAttribute(Qt::WA_SetPalette)) return;
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label.setPalette(palette);
}

// QLabel relays itself out on every setText, even an equal one.
void setText(QLabel& label, const QString& text) {
  if (label.text() != text) label.setText(text);
}

}  // namespace ambio::Labels
