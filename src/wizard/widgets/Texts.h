#pragma once
// The wizard steps' small building blocks beyond a plain label (Labels::make): a label cut or
// wrapped to its width, a symbol beside a text.
#include <QColor>
#include <QFont>
#include <QString>

#include "shell/kit/ElidedLabel.h"

class QLabel;
class QWidget;

namespace ambio::Texts {

// A one-line label cut at its end with "…" when it is given less than its width.
ElidedLabel* elided(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// A wrapping label that takes its full height for the width it gets.
QLabel* wrapping(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// The platform's label of a text with a symbol: the symbol at the text's size, 6 apart, both in
// the colour; `wrap` lets the text run onto as many lines as it needs.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                     bool wrap = false, QWidget* parent = nullptr);

}  // namespace ambio::Texts
