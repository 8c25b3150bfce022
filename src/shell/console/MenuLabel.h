#pragma once
// The face of the header's menus: a caption over the current value (one line, cut with an
// ellipsis at `maxWidth`) and a chevron, on a raised rounded rectangle. It takes no clicks: the
// menu button that holds it does.
#include <QString>
#include <QWidget>
#include <optional>

namespace ambio {

class MenuLabel : public QWidget {
  Q_OBJECT
 public:
  MenuLabel(const QString& title, const QString& value, double maxWidth, QWidget* parent = nullptr);

  // In-place updates; each changes the ideal size.
  void setTitle(const QString& title);
  void setValue(const QString& value);
  void setMaxWidth(double maxWidth);
  QString title() const { return title_; }
  QString value() const { return value_; }
  double maxWidth() const { return maxWidth_; }
  // The value as drawn, with the ellipsis when it was cut.
  QString shownValue() const;

  // The ideal size for these texts, without building a label.
  static QSizeF idealSize(const QString& title, const QString& value, double maxWidth);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static QFont valueFont();
  static constexpr double padX = 10;
  static constexpr double padY = 5;
  static constexpr double spacing = 8;
  static constexpr double lineSpacing = 1;
  static constexpr double cornerRadius = 7;
  static constexpr double chevronPx = 9;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void changed();

  QString title_;
  QString value_;
  double maxWidth_;
  mutable std::optional<QSize> sizeHint_;  // measured once per text: layouts ask often
};

}  // namespace ambio
