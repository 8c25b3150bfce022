/*
 * Turns UUIDs into their stored text and back, checking the shape by hand before Qt parses it.
 */
#include "platform/json/Uuid.h"

namespace ambio::platform::json {
namespace {

bool isHex(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

}  // namespace

QString uuidString(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QUuid> parseUuid(QStringView text) {
  // QUuid::fromString alone would also take braced text, so length and every position are checked
  // first.
  if (text.size() != 36) return std::nullopt;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace ? c != u'-' : !isHex(c)) return std::nullopt;
  }
  return QUuid::fromString(text);
}

}  // namespace ambio::platform::json
