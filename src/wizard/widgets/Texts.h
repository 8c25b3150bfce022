#pragma once
// The wizard steps' small building blocks: a text in a font and colour, a symbol beside a text.
#include <QColor>
#include <QFont>
#include <QString>

#include "shell/kit/ElidedLabel.h"

class QLabel;
class QWidget;

namespace ambio::Texts {

// A label that never reads its text as rich text or a mnemonic.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
void setColor(QLabel& label, const QColor& color);
// A one-line label cut at its end with "…" when it is given less than its width.
ElidedLabel* elided(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// A wrapping label that takes its full height for the width it gets.
QLabel* wrapping(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// The platform's label of a text with a symbol: the symbol at the text's size, 6 apart, both in
// the colour; `wrap` lets the text run onto as many lines as it needs.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                     bool wrap = false, QWidget* parent = nullptr);

}  // namespace ambio::Texts
