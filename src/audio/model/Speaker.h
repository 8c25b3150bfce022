#pragma once
// The twelve speaker positions. The raw value (the case name) is what the stored JSON holds and
// the speaker's id; allCases() is also the channel order of every layout.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>

namespace ambio {

class Speaker {
 public:
  enum Case : std::uint8_t { L, R, C, LFE, Ls, Rs, Lrs, Rrs, Ltf, Rtf, Ltr, Rtr };

  constexpr Speaker(Case c) : case_(c) {}
  constexpr operator Case() const { return case_; }

  static std::optional<Speaker> fromRawValue(QStringView raw);
  static std::span<const Speaker> allCases();

  QString rawValue() const;
  QString id() const { return rawValue(); }
  QString name() const;  // Spanish display name
  bool isHeight() const;
  // Core Audio channel label standing for this position in an interface's channel layout.
  std::uint32_t channelLabel() const;

 private:
  Case case_;
};

}  // namespace ambio
