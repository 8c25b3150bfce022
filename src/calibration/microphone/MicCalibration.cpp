#include "calibration/microphone/MicCalibration.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace ambio {

namespace {

// Strict UTF-8 decoding (no overlongs, surrogates or values past U+10FFFF); none when invalid.
std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int extra;
    char32_t cp;
    char32_t minimum;
    if (lead < 0x80) { extra = 0; cp = lead; minimum = 0; }
    else if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; minimum = 0x10000; }
    else return std::nullopt;
    if (i + std::size_t(extra) >= bytes.size()) return std::nullopt;  // truncated sequence
    for (int e = 1; e <= extra; ++e) {
      const auto next = static_cast<unsigned char>(bytes[i + std::size_t(e)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += std::size_t(extra) + 1;
  }
  return out;
}

std::u32string decodeLatin1(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

bool isSeparator(char32_t c) { return c == U' ' || c == U'\t' || c == U',' || c == U';'; }

template <typename Pred>
std::vector<std::u32string_view> splitAt(std::u32string_view text, Pred isBreak) {
  std::vector<std::u32string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isBreak(text[i])) continue;
    if (i > start) parts.push_back(text.substr(start, i - start));  // empty parts vanish
    start = i + 1;
  }
  return parts;
}

// A decimal number as the C library reads one in the C locale, and nothing else: optional
// sign, digits with an optional decimal point, optional exponent. No "nan", "inf" or hex.
std::optional<double> parseNumber(std::u32string_view token) {
  std::string ascii;
  for (char32_t c : token) {
    if (c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  std::size_t i = 0;
  if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < ascii.size() && std::isdigit(static_cast<unsigned char>(ascii[i]))) ++i, ++digits;
  if (i < ascii.size() && ascii[i] == '.') {
    ++i;
    while (i < ascii.size() && std::isdigit(static_cast<unsigned char>(ascii[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < ascii.size() && (ascii[j] == '+' || ascii[j] == '-')) ++j;
    const std::size_t expDigits = j;
    while (j < ascii.size() && std::isdigit(static_cast<unsigned char>(ascii[j]))) ++j;
    if (j == expDigits) return std::nullopt;
    i = j;
  }
  if (i != ascii.size()) return std::nullopt;
  // from_chars is locale-free but takes no leading '+'.
  const char* begin = ascii.data() + (ascii[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [end, error] = std::from_chars(begin, ascii.data() + ascii.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Like strtod: overflow reads as ±HUGE_VAL, underflow as a tiny value or 0.
    value = std::strtod(begin, nullptr);
  } else if (error != std::errc() || end != ascii.data() + ascii.size()) {
    return std::nullopt;
  }
  // An overflow to infinity is no usable point either.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

enum class Reading {
  commaSeparated,  // blanks, tabs, commas and semicolons separate; numbers take a decimal point
  decimalComma,    // blanks, tabs and semicolons separate; one comma in a number is its decimal point
};

bool isBlankOrSemicolon(char32_t c) { return c == U' ' || c == U'\t' || c == U';'; }

// A number written with at most one decimal comma, which reads as the decimal point.
std::optional<double> parseDecimalCommaNumber(std::u32string_view token) {
  const auto comma = token.find(U',');
  if (comma == std::u32string_view::npos) return parseNumber(token);
  if (token.find(U',', comma + 1) != std::u32string_view::npos) return std::nullopt;
  std::u32string withPoint(token);
  withPoint[comma] = U'.';
  return parseNumber(withPoint);
}

std::vector<MicCalibration::Point> readPoints(const std::vector<std::u32string_view>& lines, Reading reading) {
  std::vector<MicCalibration::Point> points;
  for (const auto line : lines) {
    const bool decimalComma = reading == Reading::decimalComma;
    const auto tokens = decimalComma ? splitAt(line, isBlankOrSemicolon) : splitAt(line, isSeparator);
    if (tokens.size() < 2) continue;
    const auto f = decimalComma ? parseDecimalCommaNumber(tokens[0]) : parseNumber(tokens[0]);
    const auto db = decimalComma ? parseDecimalCommaNumber(tokens[1]) : parseNumber(tokens[1]);
    if (!f || !db || !(*f > 0)) continue;
    points.push_back({*f, *db});
  }
  return points;
}

}  // namespace

std::optional<MicCalibration> MicCalibration::parse(std::string_view bytes, std::string name) {
  if (bytes.size() > kMaxBytes) return std::nullopt;
  auto text = decodeUtf8(bytes);
  if (!text) text = decodeLatin1(bytes);
  std::u32string_view view = *text;
  if (!view.empty() && view.front() == U'\uFEFF') view.remove_prefix(1);  // byte order mark

  const auto lines = splitAt(view, isLineBreak);
  // Spreadsheets in many locales write "10,000;-3,0000": a decimal comma with semicolons or
  // blanks between the columns. Such a file read with commas as separators yields points that
  // are plainly wrong, so the whole file is read the decimal-comma way whenever that finds at
  // least as many points as splitting at commas does.
  auto commaPoints = readPoints(lines, Reading::commaSeparated);
  auto decimalCommaPoints = readPoints(lines, Reading::decimalComma);
  auto& points = decimalCommaPoints.size() >= commaPoints.size() ? decimalCommaPoints : commaPoints;

  if (points.size() < kMinimumPoints) return std::nullopt;
  // A microphone deviates by a few dB; a curve beyond this is a misread file, not a correction.
  for (const auto& p : points)
    if (std::abs(p.db) > kPlausibleDb) return std::nullopt;
  MicCalibration calibration{std::move(name), std::move(points)};
  std::stable_sort(calibration.points.begin(), calibration.points.end(),
                   [](const Point& a, const Point& b) { return a.f < b.f; });
  return calibration;
}

bool MicCalibration::isOversized(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return !error && size > kMaxBytes;
}

std::optional<MicCalibration> MicCalibration::load(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > kMaxBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return parse(bytes, file.filename().string());
}

}  // namespace ambio
