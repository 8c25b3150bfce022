#include "platform/observe/ChangeBatch.h"

#include <QPointer>

namespace ambio::platform {

std::size_t ChangeBatch::addEntry(std::function<void()> signal, std::function<bool()> changed) {
  entries_.push_back({std::move(signal), std::move(changed), false});
  return entries_.size() - 1;
}

void ChangeBatch::mark(std::size_t place) {
  entries_[place].pending = true;
  if (queued_) return;
  queued_ = true;
  // Dropped by Qt when the owner goes away first.
  QMetaObject::invokeMethod(owner_, [this] { send(); }, Qt::QueuedConnection);
}

void ChangeBatch::forget() {
  for (Entry& entry : entries_) {
    entry.pending = false;
    if (entry.changed) entry.changed();
  }
}

void ChangeBatch::send() {
  queued_ = false;
  // Taken out first: a slot may set fields again (they then go out in the next turn) or destroy
  // the owner, and this batch with it.
  std::vector<std::function<void()>> due;
  for (Entry& entry : entries_) {
    if (entry.pending && (!entry.changed || entry.changed())) due.push_back(entry.signal);
    entry.pending = false;
  }
  const QPointer<QObject> owner(owner_);
  for (const auto& emitSignal : due) {
    if (!owner) return;
    emitSignal();
  }
}

}  // namespace ambio::platform
