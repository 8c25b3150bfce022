#pragma once
// A pop-up menu drawn as its face alone (a MenuLabel, no bezel and no menu indicator) at its
// ideal size. A click opens the menu under the face.
#include <QPushButton>

namespace ambio {

class MenuLabel;

class MenuButton : public QPushButton {
  Q_OBJECT
 public:
  explicit MenuButton(MenuLabel* face, QWidget* parent = nullptr);
  MenuLabel* face() const { return face_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  bool event(QEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  MenuLabel* face_;
};

}  // namespace ambio
