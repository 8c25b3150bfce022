#pragma once
// A row of exclusive segments of equal width in one rounded frame, one of them selected: the
// segmented picker of the sheets. `activated` reports the user's choices only (click, arrow
// keys); setting the index from the model emits nothing.
//
// Main thread only.
#include <QStringList>
#include <QWidget>

namespace ambio {

class SegmentedControl : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedControl(QStringList titles, QWidget* parent = nullptr);

  const QStringList& titles() const { return titles_; }
  int currentIndex() const { return current_; }
  void setCurrentIndex(int index);

  // Segment geometry in widget coordinates; -1 outside every segment.
  QRectF segmentRect(int index) const;
  int segmentAt(QPointF pos) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr double height = 22;
  static constexpr double cornerRadius = 6;
  static constexpr double padX = 8;
  static QFont font();  // 12 px medium
  static QColor selectedFill();

 signals:
  void activated(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void choose(int index);

  QStringList titles_;
  int current_ = 0;
};

}  // namespace ambio
