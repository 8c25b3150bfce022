/*
 * Turns a Value tree into JSON bytes, and converts dates to and from ISO 8601 text. Each encode
 * call makes its own Writer, which walks the tree recursively: write picks the put overload for
 * the type held, and the overloads for arrays and objects call write again one level deeper. All
 * output collects in one buffer. A false from any put ends the walk, and encode then returns
 * nullopt and drops what was written so far.
 */
#include "platform/json/JsonWriter.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/json/Uuid.h"

namespace ambio::platform::json {
namespace {

class Writer {
 public:
  explicit Writer(const EncodeOptions& options) : options_(options) {}

  bool write(const Value& value, int depth) {
    return std::visit([&](const auto& v) { return put(v, depth); }, value.storage());
  }

  QByteArray take() { return std::move(out_); }

 private:
  bool put(std::nullptr_t, int) { return out_.append("null"), true; }
  bool put(bool b, int) { return out_.append(b ? "true" : "false"), true; }
  bool put(std::int64_t i, int) { return out_.append(QByteArray::number(qint64(i))), true; }
  bool put(std::uint64_t u, int) { return out_.append(QByteArray::number(quint64(u))), true; }
  bool put(const QString& s, int) { return putString(s), true; }
  bool put(const QUuid& id, int) { return putString(uuidString(id)), true; }
  bool put(const Bytes& b, int) { return putString(QString::fromLatin1(b.data.toBase64())), true; }

  bool put(const Encoded& e, int) {
    const EncodeOptions stored = EncodeOptions::stored();
    // The embedded bytes are already laid out, so under other options they would mix two forms in
    // one output; the whole encode fails instead.
    if (options_.pretty != stored.pretty || options_.sortedKeys != stored.sortedKeys || options_.dates != stored.dates)
      return false;
    out_.append(e.text);
    return true;
  }

  bool put(double d, int) {
    if (!std::isfinite(d)) return false;
    char buffer[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double, at
    // most 24 characters, so the buffer always suffices.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    out_.append(buffer, result.ptr - buffer);
    return true;
  }

  bool put(Date date, int depth) {
    if (options_.dates == DateStyle::iso8601) {
      // This check must come before iso8601, which casts the milliseconds to an integer; that cast
      // is undefined for NaN or infinity. The seconds form gets the same check from put(double).
      if (!std::isfinite(date.secondsSinceReference)) return false;
      return putString(iso8601(date)), true;
    }
    return put(date.secondsSinceReference, depth);
  }

  bool put(const Array& array, int depth) {
    const auto& values = array.values();
    out_.append('[');
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_.append(',');
      newline(depth + 1);
      if (!write(values[i], depth + 1)) return false;
    }
    // An empty array skips this break too, so it is written as [] even in pretty form.
    if (!values.empty()) newline(depth);
    out_.append(']');
    return true;
  }

  bool put(const Object& object, int depth) {
    // Sorting pointers leaves the object untouched and copies no members. Keys compare by UTF-16
    // code unit, so "B" comes before "a", and the stable sort keeps repeated keys in the order
    // they were added.
    std::vector<const Member*> members;
    for (const auto& m : object.members()) members.push_back(&m);
    if (options_.sortedKeys)
      std::stable_sort(members.begin(), members.end(),
                       [](const Member* a, const Member* b) { return a->key < b->key; });
    out_.append('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out_.append(',');
      newline(depth + 1);
      putString(members[i]->key);
      out_.append(options_.pretty ? " : " : ":");
      if (!write(members[i]->value, depth + 1)) return false;
    }
    if (!members.empty()) newline(depth);
    out_.append('}');
    return true;
  }

  void newline(int depth) {
    if (!options_.pretty) return;
    out_.append('\n');
    out_.append(QByteArray(2 * depth, ' '));
  }

  // \u00XX, written directly: stored text with many control characters formats no strings.
  void putControl(unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
    out_.append(escaped, sizeof escaped);
  }

  void putString(const QString& s) {
    out_.append('"');
    for (const char c : s.toUtf8()) {
      switch (c) {
        case '"': out_.append("\\\""); break;
        case '\\': out_.append("\\\\"); break;
        case '/': out_.append("\\/"); break;
        case '\b': out_.append("\\b"); break;
        case '\f': out_.append("\\f"); break;
        case '\n': out_.append("\\n"); break;
        case '\r': out_.append("\\r"); break;
        case '\t': out_.append("\\t"); break;
        default:
          // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they
          // would count as control characters.
          if (static_cast<unsigned char>(c) < 0x20)
            putControl(static_cast<unsigned char>(c));
          else
            out_.append(c);
      }
    }
    out_.append('"');
  }

  // Held by reference, so the options must outlive the Writer.
  const EncodeOptions& options_;
  QByteArray out_;
};

}  // namespace

std::optional<QByteArray> encode(const Value& value, const EncodeOptions& options) {
  Writer writer(options);
  if (!writer.write(value, 0)) return std::nullopt;
  return writer.take();
}

// The format has no fraction: 1.9 seconds gives 2001-01-01T00:00:01Z. The literal Z holds because
// toDateTime returns UTC.
QString iso8601(Date date) {
  return date.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<Date> parseIso8601(const QString& text) {
  // Qt would read text without an offset as local time, so the pattern insists on Z or an offset.
  static const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODateWithMs);
  // Catches text that fits the pattern but names no real day, such as 2001-02-30T00:00:00Z.
  if (!dateTime.isValid()) return std::nullopt;
  // The offset is accounted for here, as msecsTo compares instants: 2001-01-01T01:00:00+01:00
  // gives 0.
  return Date::fromDateTime(dateTime);
}

}  // namespace ambio::platform::json
