/*
 * Checks formatNumber against a table of printf-style formats, values and the exact text expected.
 */
#include <gtest/gtest.h>

#include "shell/kit/NumberFormat.h"

using ambio::formatNumber;

TEST(NumberFormat, WritesAPointAndNoMinusOnZero) {
  // The sign follows the rounded value, not the raw one: -0.04 at one decimal gives 0.0, while
  // -0.06 rounds to -0.1 and keeps its minus.
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"%.1f dB", -3.25, "-3.2 dB"},  // round half to even on the binary value, as printf does
      {"%.1f", 2.5, "2.5"},
      {"%.0f", 2.5, "2"},
      {"%.2f", 0.125, "0.12"},
      {"%+.1f dB", 1.26, "+1.3 dB"},
      {"%+.1f dB", -0.04, "+0.0 dB"},
      {"%+.1f dB", 0.0, "+0.0 dB"},
      {"%.1f", -0.04, "0.0"},
      {"%.0f dBFS", -0.4, "0 dBFS"},
      {"%.0f dBFS", -24, "-24 dBFS"},
      {"%.1f", -0.06, "-0.1"},
      {"%.0f %%", 87.4, "87 %"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNumber(c.format, c.value).toStdString(), c.expected)
        << c.format << " " << c.value;
  }
}
