#pragma once
// Follows a signal that fires all the time (the statistics, ten times a second) only while a view
// is on screen: a closed window's views are not called at all, so a menu-bar application whose
// window is closed spends nothing on them. When the view comes on screen again the slot runs at
// once, so it shows the present state before its first paint.
//
// The connection is made on the view's show event and dropped on its hide event; Qt sends both
// to every visible child when its window opens, closes or is minimised and restored.
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <functional>
#include <utility>

namespace ambio {

class WhileShown : public QObject {
 public:
  // `connect` makes the connection and returns it; `catchUp` brings the view up to date.
  WhileShown(QWidget* view, std::function<QMetaObject::Connection()> connect, std::function<void()> catchUp)
      : QObject(view), connect_(std::move(connect)), catchUp_(std::move(catchUp)) {
    view->installEventFilter(this);
    if (view->isVisible()) connection_ = connect_();
  }

  bool connected() const { return static_cast<bool>(connection_); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Show && !connection_) {
      connection_ = connect_();
      catchUp_();
    } else if (watched == parent() && event->type() == QEvent::Hide && connection_) {
      QObject::disconnect(connection_);
      connection_ = {};
    }
    return false;
  }

 private:
  std::function<QMetaObject::Connection()> connect_;
  std::function<void()> catchUp_;
  QMetaObject::Connection connection_;
};

// Calls `slot` on every `signal` of `sender` while `view` is on screen, and once each time it
// comes on screen.
template <typename Sender, typename Signal, typename Slot>
WhileShown* followWhileShown(QWidget* view, Sender* sender, Signal signal, Slot slot) {
  return new WhileShown(
      view, [view, sender, signal, slot] { return QObject::connect(sender, signal, view, slot); }, slot);
}

}  // namespace ambio
