#pragma once
// A value a model object computes from its fields or from other objects, with a change signal
// that goes out with the owner's ChangeBatch only when the value differs from the one last
// signalled. Whatever may change it invalidates it; it is computed again when the batch goes out,
// not at every change of its inputs.
//
//   platform::Derived<std::vector<LevelResult>> knobCandidates_{
//       changes_, &RoomCalibrator::knobCandidatesChanged, [this] { return knobCandidates(); }};
//   knobCandidates_.follow(levels_);
//
// Declared after everything `compute` reads: it computes its first value when constructed.
#include <QObject>
#include <functional>
#include <utility>

#include "platform/observe/ChangeBatch.h"
#include "platform/observe/Published.h"

namespace ambio::platform {

template <class T>
class Derived {
 public:
  template <class Owner>
  Derived(ChangeBatch& batch, void (Owner::*signal)(), std::function<T()> compute)
      : batch_(batch), compute_(std::move(compute)), shown_(compute_()) {
    place_ = batch.addDerived(signal, [this] {
      T now = compute_();
      if (now == shown_) return false;
      shown_ = std::move(now);
      return true;
    });
  }
  Derived(const Derived&) = delete;
  Derived& operator=(const Derived&) = delete;

  // Its inputs may have changed.
  void invalidate() { batch_.mark(place_); }

  // Invalidated by every set of `source`.
  template <class U>
  void follow(const Published<U>& source) {
    QObject::connect(source.notifier(), &PublishedNotifier::changed, batch_.owner(), [this] { invalidate(); });
  }
  // Invalidated by every emission of `sender`'s `signal`.
  template <class Sender, class Signal>
  void follow(const Sender* sender, Signal signal) {
    QObject::connect(sender, signal, batch_.owner(), [this] { invalidate(); });
  }

 private:
  ChangeBatch& batch_;
  std::function<T()> compute_;
  T shown_;
  std::size_t place_ = 0;
};

}  // namespace ambio::platform
