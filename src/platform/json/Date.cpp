/*
 * Converts between QDateTime and a count of seconds, measuring both ways from one fixed UTC
 * instant.
 */
#include "platform/json/Date.h"

#include <cmath>

namespace ambio::platform {

QDateTime Date::referenceDate() {
  return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

Date Date::now() { return fromDateTime(QDateTime::currentDateTimeUtc()); }

Date Date::fromDateTime(const QDateTime& dateTime) {
  const auto ms = referenceDate().msecsTo(dateTime);
  return Date{static_cast<double>(ms) / 1000.0};
}

QDateTime Date::toDateTime() const {
  // 1.005 * 1000.0 comes out as 1004.9999999999999, so casting without rounding would lose a
  // millisecond.
  const double ms = std::round(secondsSinceReference * 1000.0);
  return referenceDate().addMSecs(static_cast<qint64>(ms));
}

}  // namespace ambio::platform
