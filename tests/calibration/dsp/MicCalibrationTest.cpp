/*
 * Feeds small texts to the parser of microphone calibration files and checks which lines become
 * points, in what order, and when the whole text is refused. A text needs at least ten points, and
 * most cases use that limit as their detector: with exactly ten expected, losing one turns the
 * result into nothing. The last case goes through a real file and also pins down what equality
 * compares.
 */
#include "calibration/MicCalibration.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

using ambio::MicCalibration;

namespace {

// n point lines "f<TAB>db" at 100, 200, ... Hz.
std::string pointLines(int n, const char* eol = "\n") {
  // Each line ends with eol, the last one too, so text appended by a caller starts a new line. For
  // i = 1 the line is "100", a tab and "0.100000", as std::to_string writes six decimals.
  std::string text;
  for (int i = 1; i <= n; ++i) text += std::to_string(i * 100) + "\t" + std::to_string(i * 0.1) + eol;
  return text;
}

}  // namespace

TEST(MicCalibration, NeedsTenPoints) {
  EXPECT_FALSE(MicCalibration::parse(pointLines(9), "mic.txt"));
  // Neither the header nor the line at 0 Hz counts as a point: twelve lines go in and ten points
  // come out.
  const auto cal = MicCalibration::parse("\"Sens Factor =-1.2dB\"\n" + pointLines(10) + "0 3.0\n", "mic.txt");
  ASSERT_TRUE(cal);
  EXPECT_EQ(cal->points.size(), 10u);
  EXPECT_EQ(cal->name, "mic.txt");
  EXPECT_FALSE(MicCalibration::parse("", "mic.txt"));
}

// Spaces, tabs, commas and semicolons separate numbers, a run of them counts as one, and leading
// ones are skipped. The frequency must be positive and both numbers finite decimals that end at a
// separator. That is narrower than strtod, which would also take "nan", "inf" and hexadecimal.
TEST(MicCalibration, ReadsOnlyTheFirstTwoNumbersOfEachLine) {
  struct Case {
    const char* line;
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
      {"1000,5 0,3", true, 1000, 5},  // a decimal comma splits the number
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
    // These frequencies lie below those of the table, so after sorting the point under test is the
    // last one, which back() reads.
    for (int i = 1; i <= 9; ++i) text += std::to_string(i) + " 0\n";
    // Added without a line end, so the last line of a text must be read even when nothing
    // terminates it.
    text += c.line;
    const auto cal = MicCalibration::parse(text, "m");
    ASSERT_EQ(cal.has_value(), c.isPoint) << c.line;
    if (!c.isPoint) continue;
    EXPECT_EQ(cal->points.back().f, c.f) << c.line;
    EXPECT_EQ(cal->points.back().db, c.db) << c.line;
  }
}

TEST(MicCalibration, SplitsAtEveryKindOfLineEnd) {
  // The multi-byte entries are the UTF-8 forms of next line, line separator and paragraph
  // separator. The last entry produces empty lines, which add no points. An end that was not
  // recognised would join everything into one line, far short of ten points.
  for (const char* eol : {"\n", "\r", "\r\n", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\n\n\r\n"}) {
    const auto cal = MicCalibration::parse(pointLines(10, eol), "m");
    ASSERT_TRUE(cal) << "line end bytes of length " << std::strlen(eol);
    EXPECT_EQ(cal->points.size(), 10u);
  }
}

// The literal is split after \xF3 because the following f is a hexadecimal digit and would
// otherwise be read as part of the escape.
TEST(MicCalibration, ReadsLatin1AndSkipsTheByteOrderMark) {
  // "Micrófono" in ISO Latin-1: 0xF3 alone is not valid UTF-8.
  const auto latin1 = MicCalibration::parse("Micr\xF3" "fono\n" + pointLines(10), "m");
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->points.size(), 10u);
  // With a UTF-8 byte order mark the first line is still a point.
  const auto bom = MicCalibration::parse("\xEF\xBB\xBF" + pointLines(10), "m");
  // If the mark stayed attached to the first number, that line would be lost and only nine points
  // would remain.
  ASSERT_TRUE(bom);
  EXPECT_EQ(bom->points.front().f, 100.0);
  // In Latin-1 text, 0x85 is a line end too.
  const auto nel = MicCalibration::parse("\xF3\x85" + pointLines(10, "\x85"), "m");
  // The leading 0xF3 is not followed by a complete UTF-8 sequence, so the text is read as Latin-1,
  // where the single byte 0x85 ends a line.
  ASSERT_TRUE(nel);
  EXPECT_EQ(nel->points.size(), 10u);
}

TEST(MicCalibration, SortsByFrequencyKeepingEqualOnesInFileOrder) {
  std::string text = "500 1\n20 2\n500 3\n20000 4\n100 5\n500 6\n";
  // Brings the six points above to the required ten and adds a second group of equal frequencies,
  // whose order must also survive the sort.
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
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // load() opens it.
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
