/*
 * Checks how values built from Object, Array and plain C++ types are encoded, in two forms. The
 * compact stored form keeps members in the order they were added and writes dates as numbers; the
 * export form indents, sorts the keys and writes dates as ISO text. encode returns an optional
 * that is empty when some part of the value cannot be written, however deep it lies. The last test
 * covers the date text on its own, in both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/JsonWriter.h"

namespace json = ambio::platform::json;
using ambio::platform::Date;

namespace {

// A failed encoding becomes a text that is not JSON, so a comparison with expected output fails
// visibly instead of reading an empty optional.
QByteArray compact(const json::Value& v) { return json::encode(v).value_or("<failed>"); }

}  // namespace

TEST(JsonWriter, CompactKeepsMemberOrderAndWritesPlainValues) {
  json::Object o;
  // The keys are added out of alphabetical order to show that nothing sorts them. 4294967295 would
  // come out as -1 if it passed through a signed 32-bit integer.
  o.add("z", 1).add("a", true).add("m", nullptr).add("u", std::uint32_t{4294967295u});
  // Negative zero keeps its sign, and 1e21 is written with an exponent instead of 22 digits.
  o.add("n", json::Array{1.5, -0.0, 1e21, 0.707});
  EXPECT_EQ(compact(o), R"({"z":1,"a":true,"m":null,"u":4294967295,"n":[1.5,-0,1e+21,0.707]})");
}

TEST(JsonWriter, EscapesLikeThePlatformEncoder) {
  EXPECT_EQ(compact(QStringLiteral("a/b\"c\\d")), R"("a\/b\"c\\d")");
  // Newline and tab have short escapes; other control characters take the four-digit form, in
  // lower-case hex.
  EXPECT_EQ(compact(QStringLiteral("\n\t\x01\x1f")), R"("\n\t\u0001\u001f")");
  EXPECT_EQ(compact(QStringLiteral("Micrófono «Sala» −3")), "\"Micrófono «Sala» −3\"");
}

TEST(JsonWriter, WritesIdentifiersBytesAndDatesInStoredForm) {
  const QUuid id = QUuid::fromString(QStringLiteral("0f8e4c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6"));
  json::Object o;
  o.add("id", id).add("state", json::Bytes{QByteArray("\x00\xff\x10", 3)}).add("at", Date{12.5});
  EXPECT_EQ(compact(o), R"({"id":"0F8E4C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6","state":"AP8Q","at":12.5})");
}

TEST(JsonWriter, NonFiniteNumbersFailTheWholeValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    json::Value value;
  };
  // Both signs of infinity appear, and the nested cases put the bad number beside good members: no
  // partial text may come back.
  const Case cases[] = {
      {"nan", nan},
      {"infinity", -inf},
      {"nested in array", json::Array{1, json::Array{inf}}},
      {"nested in object", json::Object().add("ok", 1).add("bad", json::Object().add("x", nan))},
      {"date", Date{nan}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(json::encode(c.value).has_value()) << c.name;
    // The export form writes a date as text, not as a number, so the NaN date has to be caught on
    // that path as well.
    EXPECT_FALSE(json::encode(c.value, json::EncodeOptions::exportFile()).has_value()) << c.name;
  }
}

TEST(JsonWriter, ExportFormIsPrettySortedWithIsoDates) {
  json::Object inner;
  inner.add("b", 2).add("a", json::Array{});
  json::Object o;
  o.add("name", "Sala").add("modified", Date{0}).add("config", inner).add("list", json::Array{1, 2});
  // The keys come out sorted at both levels although they were added in another order. An empty
  // array stays on one line, there is a space on each side of the colon, and no newline follows
  // the last brace.
  const QByteArray expected =
      "{\n"
      "  \"config\" : {\n"
      "    \"a\" : [],\n"
      "    \"b\" : 2\n"
      "  },\n"
      "  \"list\" : [\n"
      "    1,\n"
      "    2\n"
      "  ],\n"
      "  \"modified\" : \"2001-01-01T00:00:00Z\",\n"
      "  \"name\" : \"Sala\"\n"
      "}";
  EXPECT_EQ(json::encode(o, json::EncodeOptions::exportFile()).value_or("<failed>"), expected);
}

TEST(JsonWriter, EncodedTextGoesInAsItIsAndOnlyInStoredForm) {
  json::Object inner;
  inner.add("id", QUuid::fromString(QStringLiteral("0f8e4c2a-1b2c-4d5e-8f90-a1b2c3d4e5f6"))).add("v", -0.0);
  const QByteArray innerText = compact(inner);
  json::Object whole;
  // Built twice, once from the values and once from their finished text, in a member and in an
  // array. Equal output shows that the embedded text gets no second escaping or quoting and that
  // the commas around it are right.
  whole.add("a/b", inner).add("list", json::Array{inner, 1});
  json::Object embedded;
  embedded.add("a/b", json::Encoded{innerText}).add("list", json::Array{json::Encoded{innerText}, 1});
  EXPECT_EQ(compact(embedded), compact(whole));
  // The embedded text is already in compact form, and the export form refuses the whole value
  // instead of mixing the two.
  EXPECT_FALSE(json::encode(embedded, json::EncodeOptions::exportFile()).has_value());
}

TEST(JsonWriter, ShortestNumbersReadBackExactly) {
  // 5e-324 is the smallest positive double and 1.7976931348623157e308 the largest finite one. The
  // comparison below is exact, so one digit too few in 1/3 would fail it.
  for (const double d : {0.1, 1.0 / 3.0, -123456.789, 5e-324, 1.7976931348623157e308}) {
    const QByteArray text = compact(d);
    EXPECT_EQ(text.toDouble(), d) << text.constData();
  }
}

TEST(Iso8601, ReadsWhatItWritesAndRejectsOtherForms) {
  // 787654321 s is 9116 days and 31921 s. The days lead from 2001-01-01 to 2025-12-17, and the
  // rest is 8 h 52 min 1 s.
  const Date d{787654321};
  EXPECT_EQ(json::iso8601(d), QStringLiteral("2025-12-17T08:52:01Z"));
  EXPECT_EQ(json::parseIso8601(json::iso8601(d)), d);
  // One o'clock at an offset of +01:00 is midnight UTC, so the offset must be subtracted to reach
  // 0.
  EXPECT_EQ(json::parseIso8601(QStringLiteral("2001-01-01T01:00:00+01:00")), Date{0});
  for (const char* bad : {"2001-01-01", "2001-01-01 00:00:00Z", "yesterday", "2001-13-01T00:00:00Z", ""})
    EXPECT_FALSE(json::parseIso8601(QString::fromUtf8(bad)).has_value()) << bad;
}
