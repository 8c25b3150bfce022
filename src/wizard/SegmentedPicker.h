#pragma once
// A segmented picker: options side by side in one rounded track, at most one selected. It
// reports only the user's choice (activated); setSelected never emits, and a selection that no
// option carries shows none selected.
#include <QStringList>
#include <QWidget>
#include <optional>

namespace ambio {

class SegmentedPicker : public QWidget {
  Q_OBJECT
 public:
  SegmentedPicker(QStringList options, int width, QWidget* parent = nullptr);
  void setSelected(std::optional<int> index);
  std::optional<int> selected() const { return selected_; }
  const QStringList& options() const { return options_; }
  // The centre of segment i, for tests that click it.
  QPoint segmentCentre(int i) const;
  QSize sizeHint() const override { return {width(), height}; }

  static constexpr int height = 22;

 signals:
  void activated(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  int segmentAt(QPoint p) const;
  QRectF segment(int i) const;

  QStringList options_;
  std::optional<int> selected_;
  int pressed_ = -1;
};

}  // namespace ambio
