#pragma once
// The change signals of one model object, sent together. Every published field set during a turn
// of the event loop signals once, in a later turn, when the operation or job step that set it has
// finished, so a view never sees the object half-way through a change (results published but
// their selection not yet, a run started but its state not yet cleared). The signals go out in
// the order the fields were added: a field that chooses what a view shows is declared before
// what it shows. A derived value signals only when it differs from the value last signalled.
// If a slot destroys the owner, the remaining signals are dropped.
//
// The owner's thread only. Fields declare themselves with Published's batch constructor; see
// also Derived.
#include <QObject>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

namespace ambio::platform {

class ChangeBatch {
 public:
  explicit ChangeBatch(QObject* owner) : owner_(owner) {}
  ChangeBatch(const ChangeBatch&) = delete;
  ChangeBatch& operator=(const ChangeBatch&) = delete;

  QObject* owner() const { return owner_; }

  // Adds the owner's `signal` after those added before; mark() its place when the field is set.
  template <class Owner>
  std::size_t add(void (Owner::*signal)()) {
    return addEntry(emitterOf(signal), {});
  }
  // A derived value's signal: once marked, it goes out only if `changed()` (which also keeps
  // the new value as the one signalled) says so. Checked before any signal of the batch goes out.
  template <class Owner>
  std::size_t addDerived(void (Owner::*signal)(), std::function<bool()> changed) {
    return addEntry(emitterOf(signal), std::move(changed));
  }

  void mark(std::size_t place);
  // What was set so far is the starting state: none of it signals, and every derived value
  // takes its current value as the one signalled.
  void forget();

 private:
  struct Entry {
    std::function<void()> signal;
    std::function<bool()> changed;  // empty for a plain field
    bool pending = false;
  };

  template <class Owner>
  std::function<void()> emitterOf(void (Owner::*signal)()) {
    static_assert(std::is_base_of_v<QObject, Owner>);
    auto* owner = static_cast<Owner*>(owner_);
    return [owner, signal] { emit(owner->*signal)(); };
  }
  std::size_t addEntry(std::function<void()> signal, std::function<bool()> changed);
  void send();

  QObject* owner_;
  std::vector<Entry> entries_;
  bool queued_ = false;
};

}  // namespace ambio::platform
