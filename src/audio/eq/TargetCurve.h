#pragma once
// The target responses of the equaliser fit. The raw value (the case name) is the stored JSON
// value and the id.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace ambio {

class TargetCurve {
 public:
  enum Case : std::uint8_t { flat, studio, atmosMusic, warm };

  // (frequency in Hz, level in dB), sorted by rising frequency.
  using Point = std::pair<double, double>;

  constexpr TargetCurve(Case c) : case_(c) {}
  constexpr operator Case() const { return case_; }

  static std::optional<TargetCurve> fromRawValue(QStringView raw);
  static std::span<const TargetCurve> allCases();
  static std::span<const Point> atmosMusicTable();

  QString rawValue() const;
  QString id() const { return rawValue(); }

  // Target level in dB at a frequency in Hz.
  double db(double freqHz) const;

  // Linear in log-frequency between neighbouring points, constant beyond both ends; 0 without
  // points.
  static double interpolate(std::span<const Point> points, double freqHz);

 private:
  Case case_;
};

}  // namespace ambio
