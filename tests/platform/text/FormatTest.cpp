/*
 * Pins down the text helpers to exact results: printf-style formatting to QString or UTF-8,
 * rounding to a step, and the shortest decimal that reads back as the same double. Exact
 * comparison is deliberate, since a stray last digit or a minus sign on zero would show in the
 * text.
 */
#include "platform/text/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ambio::platform {
namespace {

TEST(Format, PrintfFormsAlwaysUseAPoint) {
  EXPECT_EQ(format("%+.1f dB", 3.0), "+3.0 dB");
  EXPECT_EQ(format("%+.1f dB", -0.25), "-0.2 dB");  // printf itself rounds halves to even
  EXPECT_EQ(format("%.2f ms", 12.345678), "12.35 ms");
  EXPECT_EQ(format("%d Hz", 48000), "48000 Hz");
  EXPECT_EQ(format("%g", 1.5e-7), "1.5e-07");
  EXPECT_EQ(formatUtf8("%.1f", 12.0), "12.0");
}

TEST(Format, KeepsUtf8Text) {
  const QString text = format("%.0f cm por encima de los oídos", 25.0);
  EXPECT_EQ(text, QString::fromUtf8("25 cm por encima de los oídos"));
  // The literal is split because "d" is a hex digit and would otherwise be read as part of the
  // \xad escape.
  EXPECT_EQ(text.toUtf8(), QByteArray("25 cm por encima de los o\xc3\xad"
                                      "dos"));
}

TEST(Format, LongOutputIsNotCut) {
  const std::string name(5000, 'a');
  // The quotation marks take two bytes each in UTF-8, so 5000 letters give 5004 bytes.
  EXPECT_EQ(formatUtf8("«%s»", name.c_str()).size(), name.size() + 4);
}

struct RoundCase {
  double value;
  double step;
  double expected;
};

TEST(RoundHalfAway, RoundsHalvesAwayFromZeroToTheStep) {
  // For example 12.75 / 0.5 is 25.5, which goes to 26 steps and 13.0, while 2.24 / 0.5 is 4.48 and
  // goes to 4 steps, 2.0.
  const RoundCase cases[] = {
      {2.25, 0.5, 2.5},    {-0.25, 0.5, -0.5}, {0.25, 0.5, 0.5},   {2.24, 0.5, 2.0},   {12.75, 0.5, 13.0},
      {-12.75, 0.5, -13.0}, {0.05, 0.1, 0.1},  {-0.05, 0.1, -0.1}, {1.24, 0.1, 1.2},   {0.3, 0.1, 0.3},
      {0.29999, 0.1, 0.3},  {2.5, 1, 3},        {-2.5, 1, -3},      {0.4992, 1, 0},     {0.504, 1, 1},
      {7.0, 0.5, 7.0},      {-40.0, 0.5, -40.0},
  };
  for (const auto& c : cases) {
    // Exact equality: the result must be the double nearest the decimal (0.3, not 0.30000000000000004).
    EXPECT_EQ(roundHalfAway(c.value, c.step), c.expected) << c.value << " to " << c.step;
  }
}

TEST(RoundHalfAway, NegativeZeroBecomesZero) {
  for (const auto& c : {RoundCase{-0.04, 0.1, 0}, RoundCase{-0.2, 0.5, 0}, RoundCase{-0.0, 0.1, 0},
                        RoundCase{-0.49, 1, 0}}) {
    const double rounded = roundHalfAway(c.value, c.step);
    EXPECT_EQ(rounded, 0.0) << c.value;
    // -0.0 == 0.0 holds, so the comparison above can't tell them apart; printf would still print
    // "-0.0".
    EXPECT_FALSE(std::signbit(rounded)) << c.value << " gave -0";
    EXPECT_EQ(format("%.1f", rounded), "0.0");
  }
}

TEST(RoundHalfAway, StepsThatAreNotAFractionOfOne) {
  // 7.4 / 2.5 is 2.96, so 3 steps; -3.75 / 2.5 is -1.5, a half, so -2 steps.
  EXPECT_DOUBLE_EQ(roundHalfAway(7.4, 2.5), 7.5);
  EXPECT_DOUBLE_EQ(roundHalfAway(-3.75, 2.5), -5.0);
  EXPECT_TRUE(std::isnan(roundHalfAway(std::nan(""), 0.5)));
}

TEST(ShortestDecimal, ReadsBackExactlyWithAFractionalDigit) {
  // Whole numbers gain ".0", but exponent forms and infinities do not. Unlike roundHalfAway, the
  // sign of zero is kept.
  const std::pair<double, const char*> cases[] = {
      {-200.0, "-200.0"}, {0.0, "0.0"},   {-0.0, "-0.0"},   {0.1, "0.1"},     {-12.345, "-12.345"},
      {1e-05, "1e-05"},   {1e16, "1e+16"}, {123456789012345.0, "123456789012345.0"},
      {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(shortestDecimal(value), text);
  // The sum is not the double 0.3, so printing "0.3" would fail here.
  EXPECT_EQ(QByteArray::fromStdString(shortestDecimal(0.1 + 0.2)).toDouble(), 0.1 + 0.2);  // C-locale parse
}

TEST(SpanishText, IsUtf8ComparedByteForByte) {
  const char minusInfinity[] = "−∞";
  EXPECT_EQ(QByteArray(minusInfinity), QByteArray("\xE2\x88\x92\xE2\x88\x9E"));
  // Each character is three bytes in UTF-8 but a single UTF-16 unit in a QString.
  EXPECT_EQ(QString::fromUtf8(minusInfinity).size(), 2);
  EXPECT_EQ(format("%s dB", minusInfinity).toUtf8(), QByteArray("\xE2\x88\x92\xE2\x88\x9E dB"));
  EXPECT_EQ(QString::fromUtf8("«Sala 5.1»").toUtf8(), QByteArray("\xC2\xABSala 5.1\xC2\xBB"));
}

}  // namespace
}  // namespace ambio::platform
