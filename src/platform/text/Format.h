#pragma once
// Number formatting for every text the application shows or writes. It never follows the
// user's locale: the decimal separator is always a point, as in "-3.5 dB", whatever LC_NUMERIC
// says. Rounding of computed values (half away from zero to a step) lives here too, so that
// every place rounds alike.
#include <QString>
#include <string>

namespace ambio::platform {

// printf-style formatting in the "C" locale, returned as UTF-8 decoded text (the format may
// hold any UTF-8, such as "%.0f cm por encima de los oídos").
QString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatUtf8(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// value rounded to a multiple of step, halves away from zero, with -0 returned as 0. A step
// that is 1/n for a whole n (0.5, 0.1) rounds as round(value * n) / n, so 0.1 steps give the
// double nearest the decimal (0.3, not 0.30000000000000004).
double roundHalfAway(double value, double step);

// The shortest decimal that reads back as the same double, with at least one fractional digit
// ("-200.0", "0.1", "1e-05", "1e+16", "inf", "nan"): the form used in diagnostic text.
std::string shortestDecimal(double value);

}  // namespace ambio::platform
