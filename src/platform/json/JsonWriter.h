#pragma once
// Writes a json::Value as UTF-8 text in one of the two forms the system stores.
//
// Stored form (user defaults): compact, members in the order they were added, dates as seconds
// since 2001-01-01 00:00:00 UTC. Readers never depend on member order, so this order only keeps
// the text stable and readable; it is the order in which each record lists its fields.
// Export form (calibration files): indented by two spaces with " : " between key and value,
// members sorted by key, dates as ISO 8601 text in UTC ("2026-01-31T18:04:05Z").
//
// In both forms "/" is written as "\/", other characters outside ASCII as raw UTF-8, UUIDs in
// upper case and byte strings as padded base64.
//
// Text embedded as json::Encoded goes in unchanged; it exists only in the stored form, so a value
// holding some does not encode in the export form.
//
// JSON has no form for NaN or infinity: a value holding one does not encode at all (Qt would
// silently write null, which the readers then reject, losing the whole record).
#include <QByteArray>
#include <optional>

#include "platform/json/JsonValue.h"

namespace ambio::platform::json {

enum class DateStyle { secondsSinceReference, iso8601 };

struct EncodeOptions {
  bool pretty = false;
  bool sortedKeys = false;
  DateStyle dates = DateStyle::secondsSinceReference;

  static EncodeOptions stored() { return {}; }
  static EncodeOptions exportFile() { return {true, true, DateStyle::iso8601}; }
};

// The text, or none when the value holds a non-finite number.
std::optional<QByteArray> encode(const Value& value, const EncodeOptions& options = {});

// A record type with `json::Value toJson() const` as text.
template <class T>
std::optional<QByteArray> encodeRecord(const T& record, const EncodeOptions& options = {}) {
  return encode(record.toJson(), options);
}

// Date text of the export form, and its strict reading (none when it does not parse).
QString iso8601(Date date);
std::optional<Date> parseIso8601(const QString& text);

}  // namespace ambio::platform::json
