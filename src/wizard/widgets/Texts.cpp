/*
 * Makes labels that differ in how they meet a narrow space, by cutting or by wrapping, and pairs
 * either a plain or a wrapping one with a symbol.
 */
#include "wizard/widgets/Texts.h"

#include <QHBoxLayout>
#include <QLabel>

#include "shell/kit/ElidedLabel.h"
#include "shell/kit/Labels.h"
#include "shell/kit/SymbolView.h"

namespace ambio::Texts {

ElidedLabel* elided(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new ElidedLabel(text, parent);
  Labels::style(*l, font, color);
  return l;
}

QLabel* wrapping(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  QLabel* l = Labels::make(text, font, color, parent);
  l->setWordWrap(true);
  // Minimum makes the height hint a floor, so a layout does not squeeze away wrapped lines.
  l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return l;
}

QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color, bool wrap,
                     QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // pixelSize() is -1 for a font set in points, and the point size is used then.
  auto* icon = new SymbolView(symbol, font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(), color);
  // With several lines the symbol stays beside the first one.
  layout->addWidget(icon, 0, wrap ? Qt::AlignTop : Qt::AlignVCenter);
  QLabel* l = wrap ? wrapping(text, font, color) : Labels::make(text, font, color);
  // The name lets a caller find the label inside the returned row with findChild.
  l->setObjectName(QStringLiteral("text"));
  layout->addWidget(l, 1);
  return row;
}

}  // namespace ambio::Texts
