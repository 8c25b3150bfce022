#include "shell/NumberFormat.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

namespace ambio {

namespace {

// printf itself (its rounding of exact ties included), but always in the C locale: the
// process locale may ask for a decimal comma.
QString cFormat(const char* format, double value) {
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(cLocale);
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, format, value);
  uselocale(previous);
  return n < 0 ? QString() : QString::fromUtf8(buffer);
}

}  // namespace

QString formatNumber(const char* format, double value) {
  // A negative value whose magnitude the format writes as zero reads as zero.
  if (value < 0) {
    const QString zero = cFormat(format, 0.0);
    if (cFormat(format, -value) == zero) return zero;
  }
  return cFormat(format, value);
}

}  // namespace ambio
