#pragma once
// Posting work to an object's thread, the stand-in for dispatching onto the main queue: the
// call runs in a later turn of that thread's event loop, never inline, in posting order, and
// not at all when the context object is destroyed first. Any thread may post.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <utility>

namespace ambio::platform {

template <class Fn>
void postToMain(QObject* context, Fn&& fn) {
  if (!context) context = QCoreApplication::instance();
  if (!context) return;
  QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::QueuedConnection);
}

template <class Fn>
void postToMain(Fn&& fn) {
  postToMain(QCoreApplication::instance(), std::forward<Fn>(fn));
}

}  // namespace ambio::platform
