#pragma once
// Keeps trying to save what a failed write of the user defaults left in memory only (a full
// disk, a folder made read-only): every few seconds while the store's health says a change is
// unsaved, and not at all otherwise, so that the space coming back saves the change without the
// user making another. The footer's line goes when a try succeeds. Main thread.
#include <QObject>

#include "platform/time/ClockTimer.h"

namespace ambio::platform {

class UserDefaults;

class DefaultsRetry : public QObject {
  Q_OBJECT
 public:
  // A write costs about a millisecond; one every five seconds is nothing beside a failure that
  // lasts minutes, and soon enough for a user who has just freed some space.
  static constexpr Clock::HostNs interval = Clock::fromSeconds(5);

  explicit DefaultsRetry(UserDefaults& defaults, QObject* parent = nullptr);

  bool isTrying() const { return timer_.isActive(); }

 private:
  void follow();

  UserDefaults& defaults_;
  ClockTimer timer_;
};

}  // namespace ambio::platform
