#pragma once
// The switch-style toggle: a capsule track with a round knob, in the accent while on. It has no
// label of its own. A click emits clicked(bool) with the new position; callers that follow a
// model set the position back from the model afterwards (setChecked under a QSignalBlocker).
#include <QAbstractButton>

namespace ambio {

class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Size { regular, mini };
  explicit ToggleSwitch(Size size = Size::regular, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Size size_;
};

}  // namespace ambio
