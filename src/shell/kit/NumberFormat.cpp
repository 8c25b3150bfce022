#include "shell/kit/NumberFormat.h"

#include "platform/text/Format.h"

namespace ambio {

QString formatNumber(const char* format, double value) {
  // A negative value whose magnitude the format writes as zero reads as zero.
  if (value < 0) {
    const QString zero = platform::format(format, 0.0);
    if (platform::format(format, -value) == zero) return zero;
  }
  return platform::format(format, value);
}

}  // namespace ambio
