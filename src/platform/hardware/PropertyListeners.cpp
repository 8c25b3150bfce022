/*
 * Keeps a table of property listeners keyed by token and turns batches of changes into queued
 * calls on the application's thread. listen() and unlisten() put status codes on add() and
 * remove(). post() picks the matching listeners under the mutex and queues their handlers after
 * releasing it.
 */
#include "platform/hardware/PropertyListeners.h"

#include <QCoreApplication>
#include <algorithm>

namespace ambio::platform::hw {

// Wildcards count on the listened side: a listener on (ltnc, ****, 0) hears a change of (ltnc,
// outp, 0) but not of (ltnc, outp, 1).
bool addressMatches(const PropertyAddress& listened, const PropertyAddress& changed) {
  return (listened.selector == kSelectorWildcard || listened.selector == changed.selector) &&
         (listened.scope == kScopeWildcard || listened.scope == changed.scope) &&
         (listened.element == kElementWildcard || listened.element == changed.element);
}

ListenerToken PropertyListeners::add(ObjectID object, const PropertyAddress& address, QObject* context,
                                     ListenerHandler handler) {
  auto l = std::make_shared<Listener>();
  l->object = object;
  l->address = address;
  l->context = context;
  // The QPointer reads null both when no context was given and when the context has died; this
  // flag tells the two apart in post().
  l->hadContext = context != nullptr;
  l->handler = std::move(handler);
  std::lock_guard guard(mutex_);
  const ListenerToken token = next_++;
  listeners_.emplace(token, std::move(l));
  return token;
}

bool PropertyListeners::remove(ListenerToken token) {
  std::lock_guard guard(mutex_);
  return listeners_.erase(token) > 0;
}

Status PropertyListeners::listen(ObjectID object, const PropertyAddress& address, QObject* context,
                                 ListenerHandler handler, ListenerToken* outToken) {
  if (!handler) return kParamError;
  const ListenerToken token = add(object, address, context, std::move(handler));
  if (outToken) *outToken = token;
  return kNoError;
}

Status PropertyListeners::unlisten(ListenerToken token) { return remove(token) ? kNoError : kIllegalOperationError; }

void PropertyListeners::post(const std::vector<Change>& changes) const {
  if (changes.empty()) return;
  // Shared pointers keep each listener valid until its queued call has run, even if remove()
  // erases the table entry first.
  std::vector<std::shared_ptr<const Listener>> due;
  {
    std::lock_guard guard(mutex_);
    for (const auto& entry : listeners_) {
      const auto& l = entry.second;
      if (std::any_of(changes.begin(), changes.end(), [&](const Change& c) {
            return l->object == c.first && addressMatches(l->address, c.second);
          }))
        due.push_back(l);
    }
  }
  // Posted to the application's thread, where the contexts live, and the context looked at
  // there: read on this thread, a guarded pointer could still name a context being destroyed.
  auto* app = QCoreApplication::instance();
  if (!app) return;
  for (const auto& l : due)
    QMetaObject::invokeMethod(app, [l] { if (!l->hadContext || l->context) l->handler(); }, Qt::QueuedConnection);
}

}  // namespace ambio::platform::hw
