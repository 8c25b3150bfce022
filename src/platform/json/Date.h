#pragma once
// A point in time as the stored formats keep it: seconds since the reference date
// 2001-01-01 00:00:00 UTC, as a 64-bit float. Keeping the float itself (not a QDateTime, which
// holds milliseconds) lets a stored date read back and write out unchanged.
#include <QDateTime>

namespace ambio::platform {

struct Date {
  double secondsSinceReference = 0;

  static Date now();
  static Date fromDateTime(const QDateTime& dateTime);
  static QDateTime referenceDate();  // 2001-01-01 00:00:00 UTC

  QDateTime toDateTime() const;  // UTC, to the millisecond

  friend bool operator==(const Date&, const Date&) = default;
};

}  // namespace ambio::platform
