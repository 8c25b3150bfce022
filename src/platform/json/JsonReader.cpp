/*
 * Turns JSON bytes into typed values, throwing DecodeError at the first thing that does not fit. A
 * Reader keeps one object together with a date style, and its getters pass each member to the as
 * specialisation for the wanted type. Numbers and strings go through shared checks first, so
 * dates, UUIDs and byte strings are converted only once their JSON type is known to be right.
 */
#include "platform/json/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>
#include <limits>

#include "platform/json/Uuid.h"

namespace ambio::platform::json {
namespace {

// Marked noreturn so that a function such as parse can end in a call to it without returning a
// value.
[[noreturn]] void fail(const char* what) { throw DecodeError(what); }

double finiteNumber(const QJsonValue& value) {
  if (!value.isDouble()) fail("expected a number");
  const double d = value.toDouble();
  if (!std::isfinite(d)) fail("number out of range");
  return d;
}

std::int64_t wholeNumber(const QJsonValue& value, double low, double high) {
  const double d = finiteNumber(value);
  // Checking the range here keeps the casts below, and the narrowing ones in the callers, from
  // overflowing. 3.0 passes as 3, while 3.5 differs from its truncation and fails.
  if (std::trunc(d) != d || d < low || d > high) fail("expected a whole number in range");
  return value.toInteger(static_cast<qint64>(d));
}

QString text(const QJsonValue& value) {
  if (!value.isString()) fail("expected a string");
  return value.toString();
}

}  // namespace

QJsonValue parse(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) fail("not valid JSON");
  if (document.isObject()) return document.object();
  if (document.isArray()) return document.array();
  fail("expected an object or an array");
}

// The style stays unnamed where it has no effect; each specialisation takes it so that Reader can
// call them all alike.
template <>
bool as<bool>(const QJsonValue& value, DateStyle) {
  if (!value.isBool()) fail("expected a boolean");
  return value.toBool();
}

template <>
double as<double>(const QJsonValue& value, DateStyle) {
  return finiteNumber(value);
}

template <>
int as<int>(const QJsonValue& value, DateStyle) {
  return static_cast<int>(wholeNumber(value, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
}

template <>
std::int64_t as<std::int64_t>(const QJsonValue& value, DateStyle) {
  // Whole numbers beyond 2^63 do not survive a double; keep to what a double holds exactly.
  return wholeNumber(value, -9007199254740992.0, 9007199254740992.0);
}

template <>
std::uint32_t as<std::uint32_t>(const QJsonValue& value, DateStyle) {
  // The upper bound is 2^32 - 1, so -1 and 4294967296 are refused instead of wrapping round.
  return static_cast<std::uint32_t>(wholeNumber(value, 0, 4294967295.0));
}

template <>
QString as<QString>(const QJsonValue& value, DateStyle) {
  return text(value);
}

template <>
QUuid as<QUuid>(const QJsonValue& value, DateStyle) {
  const auto id = parseUuid(text(value));
  if (!id) fail("not a UUID");
  return *id;
}

template <>
QByteArray as<QByteArray>(const QJsonValue& value, DateStyle) {
  const QByteArray base64 = text(value).toLatin1();
  // Padding is required: "QUI" has 3 characters and fails, while "QUI=" decodes to "AB".
  if (base64.size() % 4 != 0) fail("not base64");
  auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) fail("not base64");
  return *decoded;
}

template <>
Date as<Date>(const QJsonValue& value, DateStyle dates) {
  // The style alone decides which JSON type is accepted: a string fails under the seconds style,
  // and a number fails under the other.
  if (dates == DateStyle::secondsSinceReference) return Date{finiteNumber(value)};
  const auto date = parseIso8601(text(value));
  if (!date) fail("not an ISO 8601 date");
  return *date;
}

template <>
QJsonArray as<QJsonArray>(const QJsonValue& value, DateStyle) {
  if (!value.isArray()) fail("expected an array");
  return value.toArray();
}

template <>
QJsonObject as<QJsonObject>(const QJsonValue& value, DateStyle) {
  if (!value.isObject()) fail("expected an object");
  return value.toObject();
}

Reader::Reader(const QJsonValue& value, DateStyle dates)
    : object_(as<QJsonObject>(value)), dates_(dates) {}

bool Reader::has(const QString& key) const {
  const auto it = object_.constFind(key);
  return it != object_.constEnd() && !it->isNull();
}

QJsonValue Reader::raw(const QString& key) const {
  if (!has(key)) throw DecodeError("missing key " + key.toStdString());
  return object_.value(key);
}

}  // namespace ambio::platform::json
