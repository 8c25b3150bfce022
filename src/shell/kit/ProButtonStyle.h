#pragma once
// The console's button look: an optional tint and a prominent flag decide the label colour,
// the fill and the outline. A pressed button is drawn at opacity 0.7 as a whole. The style has
// no disabled look of its own: it never reads whether the button is enabled.
#include <QColor>
#include <QPushButton>
#include <optional>

class QPainter;

namespace ambio {

struct ProButtonStyle {
  std::optional<QColor> tint;
  bool prominent = false;

  static constexpr double padX = 10;
  static constexpr double padY = 6;
  static constexpr double cornerRadius = 6;
  static constexpr double pressedOpacity = 0.7;

  QColor labelColor() const;
  QColor fillColor() const;
  QColor outlineColor() const;
  static QFont labelFont();  // 11 px semibold

  // Fill and outline of the button's rectangle (the label is drawn by the button).
  void paintBackground(QPainter& painter, const QRectF& rect) const;
};

// A push button drawn with ProButtonStyle: an optional symbol followed by the text. It stays a
// QPushButton so that dialogs' default-button handling (Return) works.
class ProButton : public QPushButton {
  Q_OBJECT
 public:
  ProButton(const QString& text, ProButtonStyle style = {}, QWidget* parent = nullptr);

  void setButtonStyle(ProButtonStyle style);
  const ProButtonStyle& buttonStyle() const { return style_; }
  // A symbol of the icon module shown before the text (empty: none).
  void setSymbol(const QString& name);
  QString symbol() const { return symbol_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double symbolSpacing = 5;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void paintFace(QPainter& painter);

  ProButtonStyle style_;
  QString symbol_;
};

}  // namespace ambio
