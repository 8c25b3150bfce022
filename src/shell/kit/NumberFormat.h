#pragma once
// Numbers as the interface writes them: printf-style formats ("%.1f dB", "%+.1f"), always with a
// decimal point whatever the process locale, and never a minus sign on a value that the format
// rounds to zero ("-0.0" reads "0.0", "%+.1f" of -0.04 reads "+0.0").
#include <QString>

namespace ambio {

// `format` holds exactly one floating-point conversion.
QString formatNumber(const char* format, double value);

}  // namespace ambio
