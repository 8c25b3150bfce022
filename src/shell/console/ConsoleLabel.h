#pragma once
// The console's fixed texts and readouts: a QLabel in a given font and colour, with no margin.
#include <QLabel>

namespace ambio {

inline QLabel* consoleLabel(const QString& text, const QFont& font, const QColor& color,
                            QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(0, 0, 0, 0);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// Changes a label's colour; repaints only when it changed.
inline void setLabelColor(QLabel* label, const QColor& color) {
  if (label->palette().color(QPalette::WindowText) == color) return;
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
}

// Changes a label's text; QLabel relays itself out on every setText, even an equal one.
inline void setLabelText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

}  // namespace ambio
