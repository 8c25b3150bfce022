#pragma once
// The horizontally scrolling row of channel strips. It has no vertical scrolling, so a vertical
// mouse wheel over it scrolls it sideways, as a horizontal list does on the desktop; a
// horizontal wheel or touchpad swipe scrolls as usual.
#include <QScrollArea>

namespace ambio {

class StripScrollArea : public QScrollArea {
  Q_OBJECT
 public:
  explicit StripScrollArea(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent*) override;
};

}  // namespace ambio
