#pragma once
// A published property of a model object: a value with a change notification, and
// subscriptions that behave like the platform's "observe on the main queue":
// - the subscriber first receives the value current when it subscribed, in a later turn of
//   the event loop, never inside subscribe();
// - then every value set afterwards, each in a later turn, in order, one call per set: nothing
//   is merged, and a set of an equal value is delivered too;
// - each call receives the value as it was set, not the latest one;
// - nothing is delivered once the token is gone or the context object is destroyed, so the
//   context holds the subscriber weakly.
// Calls run on the context's thread. The owner sets values on its own thread (the main thread
// for the model objects).
//
// A field of a model object whose views redraw on its change signal is declared with the
// owner's ChangeBatch and that signal: the signal then goes out with the batch, once per turn.
//
//   platform::ChangeBatch changes_{this};
//   platform::Published<Phase> phase_{changes_, &RoomCalibrator::phaseChanged, Phase::setup()};
//
//   class SpeakerStore : public QObject {
//     Q_OBJECT
//    public:
//     const Published<std::optional<SpeakerConfig>>& configPublished() const { return config_; }
//     SpeakerStore() { config_.forwardChanges(this, &SpeakerStore::configChanged); }
//    signals:
//     void configChanged();   // for views that redraw from the value
//    private:
//     Published<std::optional<SpeakerConfig>> config_;
//   };
//   bag_.push_back(store.configPublished().subscribe(this, [this](const auto& c) { apply(c); }));
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Subscription.h"

namespace ambio::platform {

// Emits changed() synchronously after every set, for views that redraw from the value.
class PublishedNotifier : public QObject {
  Q_OBJECT
 signals:
  void changed();
};

template <class T>
class Published {
 public:
  using Callback = std::function<void(const T&)>;

  explicit Published(T initial = T{}) : value_(std::move(initial)), notifier_(std::make_unique<PublishedNotifier>()) {}
  // A field whose owner's `signal` goes out with `batch` after every set.
  template <class Owner>
  Published(ChangeBatch& batch, void (Owner::*signal)(), T initial = T{})
      : value_(std::move(initial)),
        notifier_(std::make_unique<PublishedNotifier>()),
        batch_(&batch),
        place_(batch.add(signal)) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& value() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  // Publishes v, also when it equals the current value.
  void set(T v) {
    value_ = std::move(v);
    deliverToAll();
    emit notifier_->changed();
    if (batch_) batch_->mark(place_);
  }

  // Publishes v only when it differs from the current value; true when it did.
  bool setIfChanged(T v) {
    if (value_ == v) return false;
    set(std::move(v));
    return true;
  }

  PublishedNotifier* notifier() const { return notifier_.get(); }

  // Re-emits every change as the owner's own change signal (a Q_PROPERTY's NOTIFY signal).
  template <class Owner>
  void forwardChanges(Owner* owner, void (Owner::*signal)()) const {
    QObject::connect(notifier_.get(), &PublishedNotifier::changed, owner, signal);
  }

  // context: the object whose thread runs the calls and whose destruction ends them; nullptr
  // means the application object (no weak hold).
  [[nodiscard]] Subscription subscribe(QObject* context, Callback callback) const {
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->context = context ? context : QCoreApplication::instance();
    subscriber->callback = std::move(callback);
    subscriber->active = std::make_shared<std::atomic<bool>>(true);
    pruneEnded();
    subscribers_.push_back(subscriber);
    deliver(subscriber, value_);
    return Subscription(subscriber->active);
  }

 private:
  struct Subscriber {
    QPointer<QObject> context;
    Callback callback;
    Subscription::Flag active;
    bool alive() const { return active->load() && context; }
  };

  static void deliver(const std::shared_ptr<Subscriber>& subscriber, const T& v) {
    QObject* context = subscriber->context.data();
    if (!context) return;
    // A queued call is always posted, even on the current thread; Qt drops it when the
    // context is destroyed first.
    QMetaObject::invokeMethod(
        context,
        [subscriber, v]() {
          if (subscriber->active->load()) subscriber->callback(v);
        },
        Qt::QueuedConnection);
  }

  void pruneEnded() const {
    std::erase_if(subscribers_, [](const auto& s) { return !s->alive(); });
  }

  void deliverToAll() const {
    pruneEnded();
    // A callback is never run from here, so the list cannot change under the loop.
    for (const auto& subscriber : subscribers_) deliver(subscriber, value_);
  }

  T value_;
  std::unique_ptr<PublishedNotifier> notifier_;
  ChangeBatch* batch_ = nullptr;
  std::size_t place_ = 0;
  mutable std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

template <class T, class Fn>
[[nodiscard]] Subscription subscribe(const Published<T>& published, QObject* context, Fn&& callback) {
  return published.subscribe(context, typename Published<T>::Callback(std::forward<Fn>(callback)));
}

}  // namespace ambio::platform
