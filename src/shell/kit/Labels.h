#pragma once
// The one way the views make a text label: a QLabel in a font and colour that never reads its
// text as rich text or a mnemonic (a speaker or profile name is shown as typed), and the setters
// that change one in place without relaying it out when nothing changed.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace ambio::Labels {

QLabel* make(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// Gives any label (an ElidedLabel too) the font and colour, as plain text.
void style(QLabel& label, const QFont& font, const QColor& color);

// Change the colour or the text in place; nothing is repainted or relaid out when it is the same.
void setColor(QLabel& label, const QColor& color);
void setText(QLabel& label, const QString& text);

}  // namespace ambio::Labels
