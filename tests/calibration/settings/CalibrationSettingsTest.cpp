/*
 * Checks the JSON form of the calibration settings and their way through the user defaults.
 * Encoding writes the fields in a fixed order and leaves out absent optionals. Decoding is all or
 * nothing: one missing required key or wrong value fails the record, while unknown keys are
 * ignored. load() answers such a failure with the defaults and does not alter what is stored.
 */
#include <gtest/gtest.h>

#include "calibration/settings/CalibrationSettings.h"
#include "platform/json/JsonReader.h"

namespace ambio {
namespace {

std::optional<CalibrationSettings> decode(const char* text) {
  return platform::json::decodeRecord<CalibrationSettings>(QByteArray(text));
}

// The braces are left out so that tests can append further keys. Each value differs from its
// default, so a decoded record cannot be mistaken for a default one.
constexpr const char* kRequired =
    R"("micChannel":2,"target":"warm","maxFrequency":8000,"positions":5,"levelDb":-25,"maxBands":6)";

TEST(CalibrationSettings, DefaultsAreWrittenWithOnlyTheRequiredKeysInFieldOrder) {
  const auto data = platform::json::encodeRecord(CalibrationSettings{});
  ASSERT_TRUE(data);
  EXPECT_EQ(*data,
            R"({"micChannel":1,"target":"flat","maxFrequency":10000,"positions":3,"levelDb":-20,"maxBands":8})");
}

TEST(CalibrationSettings, EveryFieldRoundTrips) {
  CalibrationSettings s;
  s.micUID = "mic-usb";
  s.micChannel = 2;
  s.micCalPath = "/home/u/Micrófono/umik.txt";
  s.target = TargetCurve::atmosMusic;
  s.maxFrequency = 12000.5;
  s.positions = 9;
  s.levelDb = -30;
  s.maxBands = 10;
  // Zero is a set value and must come back as 0, not as an absent optional.
  s.countdownSec = 0;
  s.lfeOffsetDb = -3;
  s.noKnob = std::vector<QString>{"LFE", "Ls"};
  const auto data = platform::json::encodeRecord(s);
  ASSERT_TRUE(data);
  EXPECT_EQ(platform::json::decodeRecord<CalibrationSettings>(*data), s);
}

TEST(CalibrationSettings, OneWrongFieldFailsTheWholeRecord) {
  struct Case {
    const char* name;
    std::string text;
  };
  // A std::string, because two character pointers cannot be joined with + in the cases below.
  const std::string required = kRequired;
  const Case cases[] = {
      {"levelDb missing",
       R"({"micChannel":2,"target":"warm","maxFrequency":8000,"positions":5,"maxBands":6})"},
      {"unknown target", R"({"micChannel":2,"target":"loud","maxFrequency":8000,"positions":5,"levelDb":-25,"maxBands":6})"},
      {"fractional positions",
       R"({"micChannel":2,"target":"warm","maxFrequency":8000,"positions":2.5,"levelDb":-25,"maxBands":6})"},
      {"optional of the wrong kind", "{" + required + R"(,"micUID":7})"},
      {"noKnob not a list of texts", "{" + required + R"(,"noKnob":[1]})"},
      {"not an object", "[1,2]"},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode(c.text.c_str())) << c.name;
}

TEST(CalibrationSettings, ExtraKeysAreIgnoredAndMissingOptionalsAreAbsent) {
  // A null counts as an absent optional, unlike the 7 in the test above, which fails the record.
  const auto s = decode((std::string("{") + kRequired + R"(,"future":true,"micUID":null})").c_str());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->micChannel, 2);
  EXPECT_EQ(s->target, TargetCurve::warm);
  EXPECT_EQ(s->positions, 5);
  EXPECT_FALSE(s->micUID);
  EXPECT_FALSE(s->countdownSec);
  EXPECT_FALSE(s->noKnob);
}

TEST(CalibrationSettings, LoadFallsBackToDefaultsAndLeavesTheStoredDataAlone) {
  platform::UserDefaults defaults;
  EXPECT_EQ(CalibrationSettings::load(defaults), CalibrationSettings{});

  // Readable JSON without the other required keys: the result is the full defaults with micChannel
  // 1, not a mixture that keeps the 4.
  defaults.set(CalibrationSettings::key, QByteArray(R"({"micChannel":4})"));
  EXPECT_EQ(CalibrationSettings::load(defaults), CalibrationSettings{});
  EXPECT_EQ(defaults.dataValue(CalibrationSettings::key), QByteArray(R"({"micChannel":4})"));

  defaults.set(CalibrationSettings::key, QString("not bytes"));
  EXPECT_EQ(CalibrationSettings::load(defaults), CalibrationSettings{});
}

TEST(CalibrationSettings, SaveThenLoadGivesTheSameSettings) {
  platform::UserDefaults defaults;
  CalibrationSettings s;
  s.micUID = "mic";
  s.countdownSec = 3;
  s.save(defaults);
  EXPECT_EQ(CalibrationSettings::load(defaults), s);
}

TEST(CalibrationSettings, ANonFiniteValueIsNotWritten) {
  platform::UserDefaults defaults;
  CalibrationSettings s;
  s.save(defaults);
  // JSON has no way to write NaN. Had it reached the loaded settings, the comparison below would
  // fail, since NaN equals nothing.
  s.levelDb = std::numeric_limits<double>::quiet_NaN();
  s.save(defaults);
  EXPECT_EQ(CalibrationSettings::load(defaults), CalibrationSettings{});
}

}  // namespace
}  // namespace ambio
