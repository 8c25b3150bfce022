#pragma once
// A plain button showing one symbol of the icon module in a colour, with no frame or fill.
#include <QAbstractButton>
#include <QColor>

namespace ambio {

class SymbolButton : public QAbstractButton {
  Q_OBJECT
 public:
  // `fontPixelSize` sizes the symbol as next to text of that size; `width` is the button's.
  SymbolButton(const QString& symbol, double fontPixelSize, int width, QWidget* parent = nullptr);

  void setSymbol(const QString& symbol, const QColor& color);
  QString symbol() const { return symbol_; }
  QColor color() const { return color_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString symbol_;
  QColor color_;
  double fontPixelSize_;
  int width_;
};

}  // namespace ambio
