#pragma once
// The fixed microphone positions around the listening position. A calibration with n points
// uses the first n of them.
#include <QString>
#include <array>
#include <span>

namespace ambio::MicPattern {

struct Point {
  int id = 0;      // 1-based point number
  double x = 0;    // metres, positive to the listener's right
  double y = 0;    // metres, positive towards the front
  double dz = 0;   // metres, positive upwards, relative to ear height
  QString title;

  friend bool operator==(const Point&, const Point&) = default;
};

// The allowed numbers of points.
inline constexpr std::array<int, 4> options = {1, 3, 5, 9};

bool isOption(int count);

// The nine points, in order.
std::span<const Point> all();

// The first `count` points, `count` clamped to 1...9.
std::span<const Point> first(int count);

// "10 cm por encima de los oídos", "10 cm por debajo de los oídos" or "A la altura de los oídos".
QString heightText(const Point& point);

}  // namespace ambio::MicPattern
