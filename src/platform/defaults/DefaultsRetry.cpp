/*
 * Ties a repeating write to the store's health: a timeout writes again, and the health which that
 * write publishes comes back to follow(), which stops the timer once nothing is unsaved.
 */
#include "platform/defaults/DefaultsRetry.h"

#include "platform/defaults/UserDefaults.h"

namespace ambio::platform {

DefaultsRetry::DefaultsRetry(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), timer_(this) {
  connect(&timer_, &ClockTimer::timeout, this, [this] { defaults_.writeUnsaved(); });
  connect(defaults_.healthPublished().notifier(), &PublishedNotifier::changed, this, &DefaultsRetry::follow);
  // A write that failed before this object existed sends it no signal, so the state is read once
  // here.
  follow();
}

void DefaultsRetry::follow() {
  const bool unsaved = defaults_.health().unsavedChanges;
  // A timer already running is left alone, so another health change does not push the next try
  // back.
  if (unsaved && !timer_.isActive()) timer_.start(interval);
  if (!unsaved && timer_.isActive()) timer_.stop();
}

}  // namespace ambio::platform
