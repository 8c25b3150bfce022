#pragma once
// A measurement microphone's correction curve, read from the plain text file its maker ships:
// every line whose first two tokens are numbers (frequency above 0 Hz, level in dB) is a point;
// everything else (titles, comments, sensitivity lines) is skipped. Numbers take a decimal point,
// or a decimal comma when blanks, tabs or semicolons separate the columns; one file is read one
// way throughout.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambio {

struct MicCalibration {
  struct Point {
    double f = 0;   // Hz
    double db = 0;  // the microphone's own deviation at f; measurements subtract it
  };

  std::string name;           // the file's last path component
  std::vector<Point> points;  // at least 10, by ascending frequency (stable for equal ones)

  static constexpr std::size_t kMinimumPoints = 10;
  // Levels beyond this are no microphone's correction: the file is refused.
  static constexpr double kPlausibleDb = 40;
  // A maker's file is a few kilobytes (a point every 1/24 octave is under 300 lines); one larger
  // than this is no microphone's correction either, and is refused before it is read whole.
  static constexpr std::size_t kMaxBytes = 1024 * 1024;

  // None for an unreadable file, one larger than kMaxBytes, fewer than 10 points or an
  // implausible level.
  static std::optional<MicCalibration> load(const std::filesystem::path& file);
  // Whether load() refuses the file for its size alone, so the user can be told so.
  static bool isOversized(const std::filesystem::path& file);
  // The same from the file's bytes: UTF-8 when valid, else ISO Latin-1.
  static std::optional<MicCalibration> parse(std::string_view bytes, std::string name);

  // Two calibrations are the same when name and number of points agree.
  friend bool operator==(const MicCalibration& a, const MicCalibration& b) {
    return a.name == b.name && a.points.size() == b.points.size();
  }
};

}  // namespace ambio
