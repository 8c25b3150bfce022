#pragma once
// One parametric equaliser band and its kind. The filter each kind designs is in Biquad.h.
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/json/JsonReader.h"
#include "platform/json/JsonValue.h"

namespace ambio {

namespace json = platform::json;

class EQType {
 public:
  enum Case : std::uint8_t { peak, lowShelf, highShelf, highPass, lowPass };

  constexpr EQType(Case c) : case_(c) {}
  constexpr operator Case() const { return case_; }

  static std::optional<EQType> fromRawValue(QStringView raw);
  static std::span<const EQType> allCases();

  QString rawValue() const;
  QString id() const { return rawValue(); }
  // The band's gain matters (peak and the shelves).
  bool hasGain() const { return case_ == peak || case_ == lowShelf || case_ == highShelf; }

 private:
  Case case_;
};

struct EQBand {
  QUuid id = QUuid::createUuid();
  EQType type = EQType::peak;
  double freq = 1000;  // centre or corner frequency, Hz
  double gainDb = 0;
  double q = 0.707;
  bool enabled = true;

  json::Value toJson() const;
  // Every key is required. Throws json::DecodeError.
  static EQBand fromJson(const QJsonValue& value,
                         json::DateStyle dates = json::DateStyle::secondsSinceReference);

  friend bool operator==(const EQBand&, const EQBand&) = default;
};

}  // namespace ambio
