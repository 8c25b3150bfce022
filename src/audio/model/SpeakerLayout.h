#pragma once
// The eight speaker layouts. The raw value ("5.1") is the stored JSON value, the id and the
// text of the layout menus.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>

#include "audio/model/Speaker.h"

namespace ambio {

class SpeakerLayout {
 public:
  enum Case : std::uint8_t { stereo, s21, s51, s71, s512, s514, s712, s714 };

  constexpr SpeakerLayout(Case c) : case_(c) {}
  constexpr operator Case() const { return case_; }

  static std::optional<SpeakerLayout> fromRawValue(QStringView raw);
  static std::span<const SpeakerLayout> allCases();

  QString rawValue() const;
  QString id() const { return rawValue(); }
  // The layout's positions in channel order: the order in which a new configuration assigns
  // output channels and in which the strips are shown.
  std::span<const Speaker> speakers() const;

 private:
  Case case_;
};

}  // namespace ambio
