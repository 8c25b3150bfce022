/*
 * Keeps the nine fixed positions in one static table; the other lookups hand out views of it or
 * turn a point's height into Spanish text.
 */
#include "calibration/microphone/MicPattern.h"

#include <algorithm>

#include "platform/text/Format.h"

namespace ambio::MicPattern {

// A linear scan of the four options, so 4 is refused although first(4) would still return four
// points.
bool isOption(int count) { return std::ranges::find(options, count) != options.end(); }

// The table is built on the first call and lives until the program ends, so the returned spans
// stay valid.
std::span<const Point> all() {
  static const std::array<Point, 9> points = {{
      {1, 0, 0, 0, QStringLiteral("En tu posición de escucha")},
      {2, -0.35, 0, 0, QStringLiteral("35 cm a la izquierda del centro")},
      {3, 0.35, 0, 0, QStringLiteral("35 cm a la derecha del centro")},
      {4, 0, 0.25, 0, QStringLiteral("25 cm por delante del centro")},
      {5, 0, -0.25, 0, QStringLiteral("25 cm por detrás del centro")},
      {6, -0.25, 0.2, 0.1, QStringLiteral("Delante a la izquierda, 10 cm más alto")},
      {7, 0.25, 0.2, 0.1, QStringLiteral("Delante a la derecha, 10 cm más alto")},
      {8, -0.25, -0.2, -0.1, QStringLiteral("Detrás a la izquierda, 10 cm más bajo")},
      {9, 0.25, -0.2, -0.1, QStringLiteral("Detrás a la derecha, 10 cm más bajo")},
  }};
  return points;
}

// Zero or a negative count still yields the centre point; 12 yields all nine.
std::span<const Point> first(int count) {
  const auto points = all();
  return points.first(static_cast<std::size_t>(std::clamp(count, 1, static_cast<int>(points.size()))));
}

// The sign picks the wording and is then dropped: dz = -0.1 reads as 10 cm "por debajo".
QString heightText(const Point& point) {
  if (point.dz > 0) return platform::format("%.0f cm por encima de los oídos", point.dz * 100);
  if (point.dz < 0) return platform::format("%.0f cm por debajo de los oídos", -point.dz * 100);
  return QStringLiteral("A la altura de los oídos");
}

}  // namespace ambio::MicPattern
