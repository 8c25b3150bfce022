// Runs under es_ES.UTF-8, where the C library writes a decimal comma.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/text/Format.h"

namespace ambio::platform {
namespace {

TEST(SpanishLocale, PrintfWouldWriteACommaButFormatWritesAPoint) {
  const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(numeric, nullptr);
  ASSERT_EQ(std::strncmp(numeric, "es_ES", 5), 0) << "locale is " << numeric;
  char plain[32];
  std::snprintf(plain, sizeof plain, "%.1f", 12.0);
  EXPECT_STREQ(plain, "12,0");
  EXPECT_EQ(format("%.1f", 12.0), "12.0");
  EXPECT_EQ(shortestDecimal(-200.0), "-200.0");

  // The thread's locale is back afterwards.
  std::snprintf(plain, sizeof plain, "%.1f", 0.5);
  EXPECT_STREQ(plain, "0,5");
}

}  // namespace
}  // namespace ambio::platform
