#include "platform/defaults/PropertyList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ambio::platform {
namespace {

DefaultsValue nested() {
  return DefaultsDictionary{
      {"flag", true},
      {"count", std::int64_t{-42}},
      {"big", std::numeric_limits<std::int64_t>::min()},
      {"ratio", 0.1},
      {"tiny", std::nextafter(0.0, 1.0)},
      {"name", "Envolvente izquierdo − «Sala 5.1»"},
      {"bytes", QByteArray("\x00\x01\xff", 3)},
      {"empty", QByteArray()},
      {"list", DefaultsArray{1, 2.5, "tres", DefaultsArray{}, DefaultsDictionary{}}},
      {"inner", DefaultsDictionary{{"ABC-UID", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}},
  };
}

TEST(PropertyList, BinaryRoundTripKeepsEveryKindAndBit) {
  const DefaultsValue original = nested();
  const auto decoded = PropertyList::fromBytes(PropertyList::toBinary(original));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, original);
}

TEST(PropertyList, ReadsTheXmlForm) {
  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\"><dict>"
      "<key>audio.volumeDb</key><real>-12.5</real>"
      "<key>audio.muted</key><true/>"
      "<key>n</key><integer>-3</integer>"
      "</dict></plist>";
  const auto decoded = PropertyList::fromBytes(xml);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, DefaultsValue(DefaultsDictionary{{"audio.volumeDb", -12.5}, {"audio.muted", true}, {"n", -3}}));
}

// The binary writer may store equal data values once and refer to that object from every key
// (whether it does depends on where the values sit in memory), so the same values can come out
// as different bytes; either form reads back as the same values.
TEST(PropertyList, DataObjectSharedByTwoKeysReadsForEach) {
  const QByteArray header("bplist00", 8);
  const QByteArray objects("\xD2\x01\x02\x03\x03"  // dictionary: keys 1, 2; values 3, 3
                           "\x51" "a" "\x51" "b"      // the keys
                           "\x42" "xy",                // the one data object
                           12);
  const QByteArray offsets("\x08\x0D\x0F\x11", 4);
  QByteArray trailer(32, '\0');
  trailer[6] = 1;   // offset size
  trailer[7] = 1;   // reference size
  trailer[15] = 4;  // objects
  trailer[31] = static_cast<char>(header.size() + objects.size());  // offset table
  const auto decoded = PropertyList::fromBytes(header + objects + offsets + trailer);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, DefaultsValue(DefaultsDictionary{{"a", QByteArray("xy")}, {"b", QByteArray("xy")}}));
}

TEST(PropertyList, GarbageIsAbsent) {
  for (const QByteArray& bytes : {QByteArray(), QByteArray("not a plist"), QByteArray("bplist00\x01\x02", 10),
                                  QByteArray("<plist><dict><key>a</key>")}) {
    EXPECT_FALSE(PropertyList::fromBytes(bytes)) << bytes.toHex().constData();
  }
}

}  // namespace
}  // namespace ambio::platform
