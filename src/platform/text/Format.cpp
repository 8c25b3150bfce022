/*
 * Formats numbers the same way under any user locale, and rounds values to a step. Both
 * printf-style functions only gather their arguments and leave the work to formatV, which keeps
 * the calling thread in the "C" locale while it runs. shortestDecimal needs no such switch, since
 * std::to_chars ignores the locale.
 */
#include "platform/text/Format.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <vector>

namespace ambio::platform {
namespace {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Switches the calling thread to the "C" locale for the life of the guard.
class CLocaleScope {
 public:
  CLocaleScope() : previous_(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

std::string formatV(const char* fmt, va_list args) {
  CLocaleScope scope;
  va_list sizing;
  // vsnprintf uses up the list it is given, so the measuring pass gets a copy and args stays valid
  // for the writing pass.
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, sizing);
  va_end(sizing);
  if (length <= 0) return {};
  // One byte more than the text, for the terminator vsnprintf writes; resize() cuts it off again.
  // "-3.5 dB" measures 7, so 8 bytes are allocated.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), fmt, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

std::string formatUtf8(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = formatV(fmt, args);
  va_end(args);
  return text;
}

QString format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::string text = formatV(fmt, args);
  va_end(args);
  return QString::fromStdString(text);
}

double roundHalfAway(double value, double step) {
  if (!(step > 0) || !std::isfinite(value)) return value;
  const double perUnit = 1.0 / step;
  const double wholePerUnit = std::round(perUnit);
  double rounded;
  // A step of 0.1 gives 10 per unit and takes this branch; 0.3 gives 3.33, so 1.0 goes through the
  // other one and becomes round(3.33) * 0.3 = 0.9.
  if (wholePerUnit >= 1 && std::abs(perUnit - wholePerUnit) < 1e-9 * wholePerUnit) {
    rounded = std::round(value * wholePerUnit) / wholePerUnit;
  } else {
    rounded = std::round(value / step) * step;
  }
  return rounded == 0 ? 0.0 : rounded;  // -0 becomes 0
}

std::string shortestDecimal(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::abs(value);
  const bool scientific = magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    scientific ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (!scientific && text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace ambio::platform
