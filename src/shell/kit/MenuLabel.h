#pragma once
// The face of the header's pop-up menus: a caption over the current value (one line, elided at
// `maxWidth`) and a downward chevron, in a raised rounded frame. It only draws; the menu that
// shows it handles the clicks.
//
// Main thread only.
#include <QString>
#include <QWidget>

namespace ambio {

class MenuLabel : public QWidget {
  Q_OBJECT
 public:
  MenuLabel(const QString& title, const QString& value, double maxWidth, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const QString& value() const { return value_; }
  void setValue(const QString& value);
  // The value as drawn, elided to the widest it may be.
  QString shownValue() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double spacing = 8;
  static constexpr double lineSpacing = 1;
  static constexpr double padX = 10;
  static constexpr double padY = 5;
  static constexpr double cornerRadius = 7;
  static constexpr double chevronPx = 9;
  static QFont valueFont();  // 12 px semibold

  // Where the parts are drawn, in widget coordinates.
  QRectF captionRect() const;
  QRectF valueRect() const;
  QRectF chevronRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double valueWidth() const;
  double columnWidth() const;
  double columnHeight() const;

  QString title_;
  QString value_;
  double maxWidth_;
};

}  // namespace ambio
