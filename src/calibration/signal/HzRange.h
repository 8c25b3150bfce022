#pragma once
// A closed range of frequencies in Hz (both ends included).

namespace ambio {

struct HzRange {
  double lower = 0;
  double upper = 0;

  bool contains(double hz) const { return hz >= lower && hz <= upper; }
  friend bool operator==(const HzRange&, const HzRange&) = default;
};

}  // namespace ambio
