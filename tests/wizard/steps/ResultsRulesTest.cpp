// What the results step shows: cells, frequencies, band texts, the chart's series.
#include <gtest/gtest.h>

#include <limits>

#include "calibration/settings/CalibrationText.h"
#include "calibration/signal/CalibrationResults.h"
#include "shell/kit/Theme.h"
#include "support/Band.h"
#include "wizard/steps/ResultsRules.h"

namespace ambio {
namespace {

using namespace ResultsRules;

using test::band;

// The expected texts fix both the format and the rounding of each cell, with a dash standing in
// for any distance or delay that is absent.
TEST(ResultsRules, Cells) {
  EXPECT_EQ(distanceText(3.4567), "3.46 m");
  EXPECT_EQ(distanceText(std::nullopt), QString::fromUtf8("—"));
  // 1.25 is exact in binary, so writing it with one decimal is a true tie; the expected text takes
  // the even digit, 1.2 and not 1.3.
  EXPECT_EQ(delayText(1.25), "1.2 ms");
  EXPECT_EQ(delayText(std::nullopt), QString::fromUtf8("—")) << "a delay not measured is not written";
  EXPECT_EQ(trimText(-2.5), "-2.5 dB");
  EXPECT_EQ(trimText(0.5), "+0.5 dB");
  EXPECT_EQ(bandCountText(0), "0");
  // Every column after the first must add up to failureWidth, so changing the width of one of them
  // means changing that constant too.
  int width = 0;
  for (const auto& c : columns()) width += c.width;
  EXPECT_EQ(width - columns()[0].width, failureWidth);
}

TEST(ResultsRules, FrequencyTexts) {
  // The unit is picked from the raw value, before rounding: 999.6 is still under 1000, so it stays
  // in Hz and rounds to 1000 Hz, while 1000 itself moves to kHz with one decimal.
  EXPECT_EQ(freq(999.4), "999 Hz");
  EXPECT_EQ(freq(999.6), "1000 Hz");
  EXPECT_EQ(freq(1000), "1.0 kHz");
  EXPECT_EQ(freq(20000), "20.0 kHz");
}

TEST(ResultsRules, BandTexts) {
  // Of these three kinds only the high shelf gets the Shelf prefix; a low shelf reads just like a
  // peak.
  EXPECT_EQ(bandText(band(EQType::highShelf, 8000, 2.5, 0.6)), QString::fromUtf8("Shelf 8.0 kHz +2.5 dB · Q 0.6"));
  EXPECT_EQ(bandText(band(EQType::peak, 120, -4, 4.2)), QString::fromUtf8("120 Hz -4.0 dB · Q 4.2"));
  EXPECT_EQ(bandText(band(EQType::lowShelf, 80, 3, 0.7)), QString::fromUtf8("80 Hz +3.0 dB · Q 0.7"));
}

TEST(ResultsRules, SelectionAndSeries) {
  // lfe keeps its default fields: it can still be selected, but it yields no SNR line further
  // down.
  Calibration::SpeakerResult l{.speaker = Speaker::L}, lfe{.speaker = Speaker::LFE};
  l.ok = true;
  l.snrDb = 41.6;
  l.range = {40, 10000};
  const std::vector results = {l, lfe};
  EXPECT_EQ(selectedResult(results, std::nullopt), nullptr);
  EXPECT_EQ(selectedResult(results, Speaker::C), nullptr);
  // The result is a pointer into the caller's vector, not a copy, so it is good only while that
  // vector lives and is not reallocated.
  EXPECT_EQ(selectedResult(results, Speaker::LFE), &results[1]);
  EXPECT_EQ(normalizeAt(Speaker::LFE), 50);
  EXPECT_EQ(normalizeAt(Speaker::L), 1000);
  const auto s = series(l);
  // The checks below go by index, so the order of the series is part of the contract; a wrong
  // count stops the test before it reads past the end.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].color, Theme::withOpacity(Theme::dim, 0.7));
  EXPECT_FALSE(s[0].dashed);
  EXPECT_EQ(s[1].color, Theme::height);
  EXPECT_TRUE(s[1].dashed);
  EXPECT_EQ(s[2].color, Theme::accent);
  EXPECT_EQ(snrLine(l), QString::fromUtf8("SNR 41 dB · corregido de 40 Hz a 10.0 kHz")) << "41.6, as the warnings write it";
  EXPECT_EQ(snrLine(lfe), std::nullopt);
  EXPECT_EQ(detailTitle(Speaker::L), QString::fromUtf8("L · ") + Speaker(Speaker::L).name());
}

// One ratio, one number: the table's cell, the pane's line and the warnings' sentences write a
// signal-to-noise ratio alike, whole dB truncated, so 29.9 dB never reads 30 beside a warning
// about being below 30.
TEST(ResultsRules, SignalToNoiseIsWrittenOneWayEverywhere) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double snrDb;
    // Truncation goes towards zero, so 14.99 gives 14 and -0.4 gives 0 with no minus sign. NaN has
    // no whole number to convert to, and is written as a question mark.
    const char* text;
  } cases[] = {{8.6, "8 dB"}, {14.99, "14 dB"}, {29.9, "29 dB"}, {30, "30 dB"}, {52.5, "52 dB"}, {-0.4, "0 dB"},
               {nan, "? dB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.snrDb);
    EXPECT_EQ(snrText(c.snrDb), QString::fromUtf8(c.text));
    Calibration::SpeakerResult r{.speaker = Speaker::L, .ok = true, .snrDb = c.snrDb};
    EXPECT_TRUE(snrLine(r)->startsWith(QStringLiteral("SNR ") + QString::fromUtf8(c.text) + QStringLiteral(" · ")));
  }
  SweepCapture noisy;
  // The response needs one value per grid point; a flat one will do, as only the ratio matters
  // here. 29.9 is just under 30, so it must raise the warning and still read 29 in it.
  noisy.response.assign(MeasureDSP::grid().size(), -30);
  noisy.snrDb = 29.9;
  const auto results = CalibrationResults::compute({{Speaker::L, {noisy}}}, {Speaker::L}, CalibrationSettings{});
  ASSERT_FALSE(results[0].warnings.empty());
  EXPECT_EQ(results[0].warnings[0], QString::fromUtf8("Medición con ruido (SNR 29 dB)."));
  EXPECT_TRUE(snrLine(results[0])->startsWith(QStringLiteral("SNR 29 dB")));
}

}  // namespace
}  // namespace ambio
