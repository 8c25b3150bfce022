/*
 * Converts equaliser bands and their kinds to and from JSON, with each kind stored as a text name
 * taken from a table.
 */
#include "audio/eq/EQBand.h"

#include <array>

#include "audio/model/RawValues.h"

namespace ambio {
namespace {

// Must stay in the order of EQType::Case, because rawValue() uses the case as an index here; `all`
// pairs with it position by position for the lookup by name.
constexpr std::array<const char16_t*, 5> raws{u"peak", u"lowShelf", u"highShelf", u"highPass",
                                              u"lowPass"};
constexpr std::array<EQType, 5> all{EQType::peak, EQType::lowShelf, EQType::highShelf,
                                    EQType::highPass, EQType::lowPass};

}  // namespace

std::optional<EQType> EQType::fromRawValue(QStringView raw) {
  return caseWithRawValue(raw, all, raws);
}

std::span<const EQType> EQType::allCases() { return all; }
QString EQType::rawValue() const { return QString::fromUtf16(raws[case_]); }

json::Value EQBand::toJson() const {
  json::Object o;
  o.add("id", id)
      .add("type", type.rawValue())
      .add("freq", freq)
      .add("gainDb", gainDb)
      .add("q", q)
      .add("enabled", enabled);
  return o;
}

EQBand EQBand::fromJson(const QJsonValue& value, json::DateStyle dates) {
  const json::Reader r(value, dates);
  const auto type = EQType::fromRawValue(r.required<QString>("type"));
  // An unknown kind rejects the band instead of falling back to a default filter.
  if (!type) throw json::DecodeError("unknown band type");
  // The values are positional, so they must follow the order of EQBand's fields.
  return EQBand{r.required<QUuid>("id"),        *type,
                r.required<double>("freq"),     r.required<double>("gainDb"),
                r.required<double>("q"),        r.required<bool>("enabled")};
}

}  // namespace ambio
