#include "shell/console/MenuButton.h"

#include <QEvent>

#include "shell/console/MenuLabel.h"

namespace ambio {

MenuButton::MenuButton(MenuLabel* face, QWidget* parent) : QPushButton(parent), face_(face) {
  face_->setParent(this);
  setFocusPolicy(Qt::NoFocus);
  setFlat(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool MenuButton::event(QEvent* event) {
  // The face asks its parent to lay out again when its ideal size changes: pass it on.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    face_->setGeometry(rect());
  }
  return QPushButton::event(event);
}

QSize MenuButton::sizeHint() const { return face_->sizeHint(); }

void MenuButton::paintEvent(QPaintEvent*) {
  // The face draws everything; a disabled menu keeps its look, like the console's buttons.
}

void MenuButton::resizeEvent(QResizeEvent*) { face_->setGeometry(rect()); }

}  // namespace ambio
