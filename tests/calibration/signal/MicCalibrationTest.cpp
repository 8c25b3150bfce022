/*
 * Checks how a microphone's calibration text becomes a list of frequency and level points, and
 * when the text is refused. Most tests build the text in memory and hand it to parse with a name;
 * one writes a temporary file and goes through load. A text with fewer than ten points gives no
 * result, so the tests first supply enough good lines and let the line, line end or encoding under
 * test decide the outcome. Each test builds its own input and shares no state with the others.
 */
#include "calibration/microphone/MicCalibration.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using ambio::MicCalibration;

namespace {

// n point lines "f<TAB>db" at 100, 200, ... Hz.
std::string pointLines(int n, const char* eol = "\n") {
  // The first line is 100 and 0.100000, the twelfth 1200 and 1.200000. Every line, the last one
  // too, ends with eol, and with the small n used here the levels stay far below the 40 dB limit.
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i * 100) + "\t" + std::to_string(i * 0.1) + eol;
  return text;
}

}  // namespace

// Nine points are refused and ten accepted. In the accepted text the quoted title and the line at
// 0 Hz are skipped without spoiling the file: ten points remain, not eleven.
TEST(MicCalibration, NeedsTenPoints) {
  EXPECT_FALSE(MicCalibration::parse(pointLines(9), "mic.txt"));
  const auto cal = MicCalibration::parse("\"Sens Factor =-1.2dB\"\n" + pointLines(10) + "0 3.0\n", "mic.txt");
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->points.size(), 10u);
  EXPECT_EQ(cal->name, "mic.txt");
  EXPECT_FALSE(MicCalibration::parse("", "mic.txt"));
}

TEST(MicCalibration, ReadsOnlyTheFirstTwoNumbersOfEachLine) {
  struct Case {
    const char* line;
    // When false, f and db are placeholders that are not compared.
    bool isPoint;
    double f, db;
  } cases[] = {
      {"1000;0.5", true, 1000, 0.5},
      {"1000 0.5 12.3", true, 1000, 0.5},
      {"1000,\t0.5,-45", true, 1000, 0.5},
      {"  ;;1000 ,, 0.5", true, 1000, 0.5},
      {"+1000 +0.5", true, 1000, 0.5},
      {"1e3 -5E-1", true, 1000, -0.5},
      {".5e4 1.", true, 5000, 1.0},
      {"1000,5 0,3", true, 1000.5, 0.3},  // decimal commas between blanks
      {"1000", false, 0, 0},
      {"-1000 0.5", false, 0, 0},
      {"nan 0.5", false, 0, 0},
      {"1000 nan", false, 0, 0},
      {"inf 0.5", false, 0, 0},
      {"1000 infinity", false, 0, 0},
      {"0x3e8 0.5", false, 0, 0},
      {"1000 0x1p-1", false, 0, 0},
      {"1e999 0.5", false, 0, 0},
      {"1000Hz 0.5", false, 0, 0},
      {"Freq(Hz) SPL(dB)", false, 0, 0},
      {"1e 0.5", false, 0, 0},
      {". 0.5", false, 0, 0},
      {"1000 --0.5", false, 0, 0},
  };
  for (const auto& c : cases) {
    // Nine background points at 1..9 Hz; the line under test makes the tenth or not.
    std::string text;
    // These frequencies lie below that of every accepted case, so after sorting the tested point
    // is points.back().
    for (int i = 1; i <= 9; ++i) text += std::to_string(i) + " 0\n";
    text += c.line;
    const auto cal = MicCalibration::parse(text, "m");
    // With nine points in the background, a result exists exactly when the tested line counted as
    // a point. ASSERT stops here on a mismatch, before an empty result could be dereferenced
    // below.
    ASSERT_EQ(cal.has_value(), c.isPoint) << c.line;
    if (!c.isPoint) continue;
    // Compared exactly: "1000,5 0,3" has to give the same doubles as the literals 1000.5 and 0.3.
    EXPECT_EQ(cal->points.back().f, c.f) << c.line;
    EXPECT_EQ(cal->points.back().db, c.db) << c.line;
  }
}

// An unrecognised line end would leave the whole text as one line, which holds one point at most,
// and parse would refuse it. The last case also shows that empty lines between points do no harm.
TEST(MicCalibration, SplitsAtEveryKindOfLineEnd) {
  for (const char* eol : {"\n", "\r", "\r\n", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\n\n\r\n"}) {
    const auto cal = MicCalibration::parse(pointLines(10, eol), "m");
    ASSERT_TRUE(cal) << "line end bytes of length " << std::strlen(eol);
    EXPECT_EQ(cal->points.size(), 10u);
  }
}

// The title's literal is split after \xF3 because a hex escape takes in every hex digit that
// follows, and the "f" of "fono" is one.
TEST(MicCalibration, ReadsLatin1AndSkipsTheByteOrderMark) {
  // "Micrófono" in ISO Latin-1: 0xF3 alone is not valid UTF-8.
  const auto latin1 = MicCalibration::parse("Micr\xF3" "fono\n" + pointLines(10), "m");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->points.size(), 10u);
  // With a UTF-8 byte order mark the first line is still a point.
  const auto bom = MicCalibration::parse("\xEF\xBB\xBF" + pointLines(10), "m");
  ASSERT_TRUE(bom);
  // Were the mark kept as part of the first number, that line would be lost and only nine points
  // would remain.
  EXPECT_EQ(bom->points.front().f, 100.0);
  // In Latin-1 text, 0x85 is a line end too.
  const auto nel = MicCalibration::parse("\xF3\x85" + pointLines(10, "\x85"), "m");
  // The leading 0xF3 makes the text invalid as UTF-8, so a lone 0x85 is read as a Latin-1
  // character and ends the line.
  ASSERT_TRUE(nel);
  EXPECT_EQ(nel->points.size(), 10u);
}

// The order of equal frequencies shows in their levels: the three lines at 500 Hz must come out as
// 1, 3, 6, which a sort that is not stable would not guarantee.
TEST(MicCalibration, SortsByFrequencyKeepingEqualOnesInFileOrder) {
  std::string text = "500 1\n20 2\n500 3\n20000 4\n100 5\n500 6\n";
  // Four more lines bring the count to exactly ten, the fewest that parse accepts.
  for (int i = 0; i < 4; ++i) text += "1000 " + std::to_string(10 + i) + "\n";
  const auto cal = MicCalibration::parse(text, "m");
  ASSERT_TRUE(cal);
  std::vector<std::pair<double, double>> got;
  for (const auto& p : cal->points) got.emplace_back(p.f, p.db);
  const std::vector<std::pair<double, double>> want{{20, 2},    {100, 5},   {500, 1},   {500, 3},   {500, 6},
                                                    {1000, 10}, {1000, 11}, {1000, 12}, {1000, 13}, {20000, 4}};
  EXPECT_EQ(got, want);
}

TEST(MicCalibration, LoadsFromAFileNamedAfterItsLastComponent) {
  QTemporaryDir dir;
  const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "UMIK-1 7001234.txt";
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before load opens it.
  std::ofstream(file, std::ios::binary) << "\"Sens Factor =-.7010dB, SERNO: 7001234\"\n" << pointLines(12);
  const auto cal = MicCalibration::load(file);
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->name, "UMIK-1 7001234.txt");
  EXPECT_EQ(cal->points.size(), 12u);
  // A missing file and a directory both give an empty result instead of an exception.
  EXPECT_FALSE(MicCalibration::load(file.parent_path() / "missing.txt"));
  EXPECT_FALSE(MicCalibration::load(file.parent_path()));

  // Equality looks at the name and the number of points only.
  auto other = *cal;
  other.points.back().db = 99;
  EXPECT_EQ(other, *cal);
  other.points.pop_back();
  EXPECT_NE(other, *cal);
}

// Small files as makers, measurement programs and spreadsheets in other locales write them.
TEST(MicCalibration, ReadsDecimalPointsAndDecimalCommasAFileAtATime) {
  struct Case {
    const char* what;
    const char* header;
    const char* format;  // printf form of one line from (f, db, phase)
    bool readable;
    double dbScale;  // the level the file's lines hold, as a multiple of the written level
  } cases[] = {
      {"decimal point, tabs", "", "%.3f\t%.4f\n", true, 1},
      {"decimal point, blanks", "Freq dB\n", "%.3f   %.4f\n", true, 1},
      {"decimal point, semicolons", "", "%.3f;%.4f\n", true, 1},
      {"decimal point, commas", "Hz,dB\n", "%.3f,%.4f\n", true, 1},
      {"decimal point, comma and blank with phase", "", "%.3f, %.4f, %.1f\n", true, 1},
      {"decimal point, CRLF and a quoted title", "\"Sens Factor =-.7010dB, SERNO: 7001234\"\r\n",
       "%.3f\t%.4f\r\n", true, 1},
      {"decimal point, phase column", "* Freq(Hz) SPL(dB) Phase(degrees)\n", "%.3f %.4f %.2f\n", true, 1},
      {"decimal comma, semicolons", "Frecuencia;dB\n", "%.3f;%.4f\n", true, 1},
      {"decimal comma, tabs", "", "%.3f\t%.4f\n", true, 1},
      {"decimal comma, blanks and phase", "", "%.3f %.4f %.2f\n", true, 1},
      {"decimal comma, CRLF and semicolons", "\"Sensibilidad -1,2 dB\"\r\n", "%.3f;%.4f;%.2f\r\n", true, 1},
      {"implausible levels", "", "%.3f\t%.4f\n", false, 30},
  };
  for (const auto& c : cases) {
    // The title decides how the lines are written, so renaming a case can change what it tests.
    const bool comma = std::string(c.what).starts_with("decimal comma");
    std::string text = c.header;
    std::vector<std::pair<double, double>> want;
    for (int i = 0; i < 12; ++i) {
      // Three decimals that are not zero make a misread comma show: the first line, "20,349",
      // would become 20 Hz at 349 dB.
      const double f = 20 * std::pow(1.8, i) + 0.349;
      // Runs through -2.5, -1.25, 0, 1.25 and 2.5. With a scale of 30 the first line holds -75 dB,
      // beyond the limit, so that file is refused.
      const double db = (i % 5 - 2) * 1.25 * c.dbScale;
      char line[128];
      // The phase is passed last because printf ignores surplus arguments: formats with two
      // columns simply leave it out.
      std::snprintf(line, sizeof line, c.format, f, db, -12.5 * i);
      std::string written = line;
      if (comma) std::replace(written.begin(), written.end(), '.', ',');
      text += written;
      // The expected frequency is rounded as %.3f writes it; the levels need no rounding, being
      // exact in four decimals.
      want.emplace_back(std::round(f * 1000) / 1000, db);
    }
    const auto cal = MicCalibration::parse(text, "m");
    ASSERT_EQ(cal.has_value(), c.readable) << c.what;
    if (!cal) continue;
    ASSERT_EQ(cal->points.size(), want.size()) << c.what;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(cal->points[i].f, want[i].first, 1e-9) << c.what << " line " << i;
      EXPECT_NEAR(cal->points[i].db, want[i].second, 1e-9) << c.what << " line " << i;
    }
  }
}

// The limit is 40 dB either way and includes 40 itself. One line beyond it refuses the whole file,
// even though the ten good points before it would be enough.
TEST(MicCalibration, RefusesLevelsNoMicrophoneNeeds) {
  // Read with commas as separators, "6462,349;-0,1000" was 6462 Hz at +349 dB.
  for (const char* bad : {"6462 349\n", "6462 -40.5\n", "6462 40.01\n"}) {
    EXPECT_FALSE(MicCalibration::parse(pointLines(10) + bad, "m")) << bad;
  }
  for (const char* edge : {"6462 40\n", "6462 -40\n"}) {
    EXPECT_TRUE(MicCalibration::parse(pointLines(10) + edge, "m")) << edge;
  }
  // Exactly ten lines, so losing one would refuse the file. "10,000" must be read as 10 Hz, not
  // ten thousand, and the second line moves to the end by sorting.
  const auto cal = MicCalibration::parse(std::string("10,000;-3,0000\n6462,349;-0,1000\n") + 
                                         "20,5;1,5\n30;2\n40;2,5\n50;3\n60;3,5\n70;4\n80;4,5\n90;5\n", "m");
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->points.front().f, 10.0);
  EXPECT_EQ(cal->points.front().db, -3.0);
  EXPECT_EQ(cal->points.back().f, 6462.349);
  EXPECT_EQ(cal->points.back().db, -0.1);
}
