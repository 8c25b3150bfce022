#include "wizard/widgets/Texts.h"

#include <QHBoxLayout>
#include <QLabel>

#include "shell/kit/ElidedLabel.h"
#include "shell/kit/SymbolView.h"

namespace ambio::Texts {

namespace {

template <class Label>
Label* made(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new Label(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  setColor(*l, color);
  return l;
}

}  // namespace

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  return made<QLabel>(text, font, color, parent);
}

ElidedLabel* elided(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  return made<ElidedLabel>(text, font, color, parent);
}

void setColor(QLabel& label, const QColor& color) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label.setPalette(palette);
}

QLabel* wrapping(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  QLabel* l = label(text, font, color, parent);
  l->setWordWrap(true);
  l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  return l;
}

QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color, bool wrap,
                     QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new SymbolView(symbol, font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(), color);
  layout->addWidget(icon, 0, wrap ? Qt::AlignTop : Qt::AlignVCenter);
  QLabel* l = wrap ? wrapping(text, font, color) : label(text, font, color);
  l->setObjectName(QStringLiteral("text"));
  layout->addWidget(l, 1);
  return row;
}

}  // namespace ambio::Texts
