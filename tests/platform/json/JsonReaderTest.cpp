/*
 * Checks how JSON text becomes typed C++ values: parse turns text into a root value, a Reader
 * wraps it, and a typed read by key converts one member. Each stage is expected to fail with the
 * same DecodeError, so most tests chain the stages in one expression. Reads are strict about type
 * and range, and the date style given to the Reader decides whether a Date is a number or text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/json/JsonReader.h"
#include "platform/json/Uuid.h"

namespace json = ambio::platform::json;
using ambio::platform::Date;

namespace {

// Throws from parse or from the Reader's constructor when the text is no JSON object, so a test
// that uses it must pass a readable object.
json::Reader reader(const char* text) { return json::Reader(json::parse(QByteArray(text))); }

}  // namespace

TEST(JsonReader, ParseAcceptsObjectsAndArraysOnly) {
  EXPECT_TRUE(json::parse("{}").isObject());
  EXPECT_TRUE(json::parse("[1]").isArray());
  // 1 and "x" are values without a container around them. The rest are malformed: empty, cut
  // short, a trailing comma, and text after a complete array.
  for (const char* bad : {"", "1", "\"x\"", "{", "{\"a\":1,}", "[1] x"})
    EXPECT_THROW(json::parse(bad), json::DecodeError) << bad;
}

TEST(JsonReader, RequiredOptionalAndDefaultedKeys) {
  const auto r = reader(R"({"a":1.5,"n":null,"b":false})");
  EXPECT_EQ(r.required<double>("a"), 1.5);
  EXPECT_THROW(r.required<double>("missing"), json::DecodeError);
  EXPECT_THROW(r.required<double>("n"), json::DecodeError);  // null is absent
  EXPECT_EQ(r.optional<double>("n"), std::nullopt);
  EXPECT_EQ(r.optional<double>("missing"), std::nullopt);
  EXPECT_EQ(r.value<double>("n", 7), 7);
  // The stored false must win over the default true; a reader that took false for absent would
  // return true here.
  EXPECT_EQ(r.value<bool>("b", true), false);
  EXPECT_THROW(r.value<double>("b", 0), json::DecodeError);  // present with the wrong type
}

TEST(JsonReader, ReaderNeedsAnObject) {
  EXPECT_THROW(json::Reader{QJsonValue(3)}, json::DecodeError);
  // An array gets through parse but stops here, so a root array cannot be read by key.
  EXPECT_THROW(json::Reader{QJsonArray{}}, json::DecodeError);
}

TEST(JsonReader, StrictTypedValues) {
  struct Case {
    const char* name;
    const char* text;  // the value under key "v"
    // Hides the type being read, so one table can hold them all. The value read is dropped, as
    // this test looks only at whether the read throws.
    std::function<void(const json::Reader&)> read;
    bool ok;
  };
  const auto dbl = [](const json::Reader& r) { r.required<double>("v"); };
  const auto integer = [](const json::Reader& r) { r.required<int>("v"); };
  const auto u32 = [](const json::Reader& r) { r.required<std::uint32_t>("v"); };
  const auto boolean = [](const json::Reader& r) { r.required<bool>("v"); };
  const auto str = [](const json::Reader& r) { r.required<QString>("v"); };
  const auto uuid = [](const json::Reader& r) { r.required<QUuid>("v"); };
  const auto bytes = [](const json::Reader& r) { r.required<QByteArray>("v"); };
  const auto date = [](const json::Reader& r) { r.required<Date>("v"); };
  // The near misses are chosen to defeat a loose check. 4294967296 is 2^32, one past the largest
  // uint32. The UUID with the moved hyphen still has 36 characters, so its length alone proves
  // nothing, and "AP8" has three characters where padded base64 needs a multiple of four.
  const Case cases[] = {
      {"number", "2.5", dbl, true},
      {"number from string", "\"2.5\"", dbl, false},
      {"number too large for a double", "1e400", dbl, false},
      {"whole number", "3", integer, true},
      {"whole number written with a fraction", "3.0", integer, true},
      {"fraction as whole number", "3.5", integer, false},
      {"int out of range", "4294967296", integer, false},
      {"uint32 max", "4294967295", u32, true},
      {"uint32 negative", "-1", u32, false},
      {"uint32 too large", "4294967296", u32, false},
      {"boolean", "true", boolean, true},
      {"boolean from number", "1", boolean, false},
      {"string", "\"x\"", str, true},
      {"string from number", "1", str, false},
      {"uuid upper", "\"0F8E4C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6\"", uuid, true},
      {"uuid lower", "\"0f8e4c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6\"", uuid, true},
      {"uuid in braces", "\"{0F8E4C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6}\"", uuid, false},
      {"uuid short", "\"0F8E4C2A-1B2C-4D5E-8F90-A1B2C3D4E5F\"", uuid, false},
      {"uuid bad digit", "\"0F8E4C2A-1B2C-4D5E-8F90-A1B2C3D4E5FG\"", uuid, false},
      {"uuid hyphen moved", "\"0F8E4C2A1-B2C-4D5E-8F90-A1B2C3D4E5F6\"", uuid, false},
      {"base64", "\"AP8Q\"", bytes, true},
      {"base64 padded", "\"AP8=\"", bytes, true},
      {"base64 bad character", "\"AP*Q\"", bytes, false},
      {"base64 unpadded", "\"AP8\"", bytes, false},
      {"date seconds", "12.5", date, true},
      {"date as text in stored form", "\"2001-01-01T00:00:00Z\"", date, false},
  };
  for (const auto& c : cases) {
    // An unreadable text and an unreadable value fail alike.
    const auto read = [&] { c.read(json::Reader(json::parse(QByteArray("{\"v\":") + c.text + "}"))); };
    if (c.ok)
      EXPECT_NO_THROW(read()) << c.name;
    else
      EXPECT_THROW(read(), json::DecodeError) << c.name;
  }
}

TEST(JsonReader, ValuesReadBackAsWritten) {
  const auto r = reader(
      R"({"id":"0f8e4c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6","data":"AP8Q","at":-3.25,"n":3.0})");
  // The id is read in lower case and written in upper case, so the text does not survive unchanged
  // but the identifier does.
  EXPECT_EQ(json::uuidString(r.required<QUuid>("id")),
            QStringLiteral("0F8E4C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6"));
  // The length is given because the first byte is zero and would end a plain C string. AP8Q is the
  // sextets 0, 15, 60, 16, which regroup into the bytes 00 FF 10.
  EXPECT_EQ(r.required<QByteArray>("data"), QByteArray("\x00\xff\x10", 3));
  EXPECT_EQ(r.required<Date>("at"), Date{-3.25});
  EXPECT_EQ(r.required<int>("n"), 3);
}

TEST(JsonReader, ExportDatesAreIsoText) {
  // With this style the text is ten seconds past the start of 2001, which reads as Date{10}. The
  // number 10, a good date in the default style, is refused.
  const json::Reader r(json::parse(R"({"at":"2001-01-01T00:00:10Z","n":10})"),
                       json::DateStyle::iso8601);
  EXPECT_EQ(r.required<Date>("at"), Date{10});
  EXPECT_THROW(r.required<Date>("n"), json::DecodeError);
}
