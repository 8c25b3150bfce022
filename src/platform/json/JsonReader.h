#pragma once
// Strict reading of stored JSON. Every getter throws DecodeError when the key is missing (for a
// required one), the value has another JSON type, a number is not finite or not whole where a
// whole number is asked for, or a UUID, base64 or date text does not parse. A record's decoder
// lets the error run up to whoever treats the whole record as unreadable.
//
// An explicit null counts as absent, for optional and defaulted keys alike.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/json/Date.h"
#include "platform/json/JsonWriter.h"

namespace ambio::platform::json {

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses a JSON text whose top level is an object or an array; throws DecodeError otherwise.
QJsonValue parse(const QByteArray& text);

// One value as a given type: bool, double, int, std::int64_t, std::uint32_t, QString, QUuid,
// QByteArray (base64), Date, QJsonArray or QJsonObject.
template <class T>
T as(const QJsonValue& value, DateStyle dates = DateStyle::secondsSinceReference);
template <> bool as<bool>(const QJsonValue&, DateStyle);
template <> double as<double>(const QJsonValue&, DateStyle);
template <> int as<int>(const QJsonValue&, DateStyle);
template <> std::int64_t as<std::int64_t>(const QJsonValue&, DateStyle);
template <> std::uint32_t as<std::uint32_t>(const QJsonValue&, DateStyle);
template <> QString as<QString>(const QJsonValue&, DateStyle);
template <> QUuid as<QUuid>(const QJsonValue&, DateStyle);
template <> QByteArray as<QByteArray>(const QJsonValue&, DateStyle);
template <> Date as<Date>(const QJsonValue&, DateStyle);
template <> QJsonArray as<QJsonArray>(const QJsonValue&, DateStyle);
template <> QJsonObject as<QJsonObject>(const QJsonValue&, DateStyle);

class Reader {
 public:
  // Throws DecodeError unless the value is an object.
  explicit Reader(const QJsonValue& value, DateStyle dates = DateStyle::secondsSinceReference);

  bool has(const QString& key) const;  // present and not null
  DateStyle dates() const { return dates_; }
  const QJsonObject& object() const { return object_; }

  // The raw value of a required key.
  QJsonValue raw(const QString& key) const;

  template <class T>
  T required(const QString& key) const {
    return as<T>(raw(key), dates_);
  }

  template <class T>
  std::optional<T> optional(const QString& key) const {
    if (!has(key)) return std::nullopt;
    return as<T>(object_.value(key), dates_);
  }

  template <class T>
  T value(const QString& key, T fallback) const {
    return has(key) ? as<T>(object_.value(key), dates_) : fallback;
  }

 private:
  QJsonObject object_;
  DateStyle dates_;
};

// A record type with `static T fromJson(const QJsonValue&, DateStyle)` read from its text: none
// when the text or the record does not decode.
template <class T>
std::optional<T> decodeRecord(const QByteArray& text,
                              DateStyle dates = DateStyle::secondsSinceReference) {
  try {
    return T::fromJson(parse(text), dates);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

}  // namespace ambio::platform::json
