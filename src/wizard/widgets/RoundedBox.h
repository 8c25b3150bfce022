#pragma once
// A container drawn as a rounded rectangle (continuous corners) with a fill and an optional
// outline; the wizard's chips and table rows. Its look changes in place.
#include <QColor>
#include <QWidget>

namespace ambio {

class RoundedBox : public QWidget {
  Q_OBJECT
 public:
  explicit RoundedBox(double radius, QWidget* parent = nullptr);
  // A transparent outline draws none.
  void setLook(const QColor& fill, const QColor& outline = Qt::transparent);
  QColor fill() const { return fill_; }
  QColor outline() const { return outline_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double radius_;
  QColor fill_ = Qt::transparent;
  QColor outline_ = Qt::transparent;
};

}  // namespace ambio
