/*
 * Writes speaker configurations, plug-in slots, equaliser bands and calibration profiles as JSON
 * and reads them back. The round trips start from a sample with many values away from their
 * defaults and compare whole records, so a field lost on the way breaks equality. Literal texts
 * pin the stored form, the defaults for absent keys and the older forms that must still load. The
 * failure cases take a text known to decode and spoil one part of it, expecting the entire record
 * to be refused.
 */
#include <gtest/gtest.h>

#include <limits>

#include "audio/model/CalibrationProfile.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/Uuid.h"

using namespace ambio;

namespace {

const char* bandId = "0F8E4C2A-1B2C-4D5E-8F90-A1B2C3D4E5F6";

// An unreadable text gives an empty optional, so the cases can check for failure without catching
// an exception.
template <class T>
std::optional<T> decode(const QByteArray& text) {
  return json::decodeRecord<T>(text);
}

// A failed encoding becomes a marker text that isn't JSON, so a round trip then fails its
// comparison instead of reading an empty optional. Tests that expect the failure call
// json::encodeRecord themselves.
template <class T>
QByteArray encode(const T& record) {
  return json::encodeRecord(record).value_or("<failed>");
}

// Builds a band object without the key named by omit; called with no argument it writes all six.
// The values are raw JSON tokens, so those that are strings bring their own quotes.
QByteArray bandJson(const char* omit = "") {
  QByteArray text = "{";
  const std::pair<const char*, QByteArray> members[] = {
      {"id", QByteArray("\"") + bandId + "\""}, {"type", "\"peak\""}, {"freq", "1000"},
      {"gainDb", "-3"}, {"q", "2"}, {"enabled", "true"}};
  // The text starts as one brace, so a size above 1 means a member is already there and a comma is
  // due. Testing the size and not the position keeps this right when the first key is the omitted
  // one.
  for (const auto& [key, value] : members)
    if (qstrcmp(key, omit) != 0) text += QByteArray(text.size() > 1 ? "," : "") + "\"" + key + "\":" + value;
  return text + "}";
}

// The second band gets a new UUID on each call, so two results are never equal. A test that
// compares configurations must keep one result and copy it.
SpeakerConfig sampleConfig() {
  SpeakerConfig c;
  // The slash brings the writer's escaping into the round trip, since it is stored with a
  // backslash before it.
  c.deviceUID = QStringLiteral("AppleUSBAudioEngine:RME:Fireface/UCX:1");
  c.layout = SpeakerLayout::s51;
  SpeakerSetting l;
  l.channel = 1;
  l.trimDb = -2.5;
  l.delayMs = 3.25;
  l.invert = true;
  l.eq = {EQBand{}, EQBand{QUuid::createUuid(), EQType::highShelf, 8000, -1.5, 0.9, false}};
  PluginSlot slot;
  slot.type = 0x61756678;
  slot.subType = 7;
  // The largest unsigned 32-bit value, which would come back negative if it passed through a
  // signed 32-bit integer.
  slot.manufacturer = 0xFFFFFFFF;
  slot.name = QStringLiteral("Compresor «suave»");
  // The explicit length of 10 covers eight characters and two bytes. Without it the array would
  // end at the embedded zero byte.
  slot.state = QByteArray("bplist00\x00\x01", 10);
  l.plugins = {slot, PluginSlot{}};
  SpeakerSetting lfe;
  lfe.channel = 4;
  lfe.mute = true;
  lfe.eqEnabled = false;
  c.settings = {{Speaker::L, l}, {Speaker::LFE, lfe}, {Speaker::Rs, SpeakerSetting{}}};
  c.masterDb = -4;
  c.processSystemAudio = false;
  c.targetCurve = TargetCurve::warm;
  return c;
}

}  // namespace

TEST(RecordJson, EveryRecordRoundTrips) {
  const SpeakerConfig config = sampleConfig();
  const SpeakerSetting& l = config.settings.at(Speaker::L);
  EXPECT_EQ(decode<EQBand>(encode(l.eq[1])), l.eq[1]);
  EXPECT_EQ(decode<PluginSlot>(encode(l.plugins[0])), l.plugins[0]);
  EXPECT_EQ(decode<PluginSlot>(encode(l.plugins[1])), l.plugins[1]);
  EXPECT_EQ(decode<SpeakerSetting>(encode(l)), l);
  EXPECT_EQ(decode<SpeakerConfig>(encode(config)), config);
  EXPECT_EQ(decode<SpeakerConfig>(encode(SpeakerConfig{})), SpeakerConfig{});
  // The fraction of a second must survive the normal stored form, unlike the export further down.
  const CalibrationProfile profile{QUuid::createUuid(), QStringLiteral("Sala 5.1"), config,
                                   platform::Date{787654321.123456}};
  EXPECT_EQ(decode<CalibrationProfile>(encode(profile)), profile);
  const auto exported = json::encodeRecord(profile, json::EncodeOptions::exportFile());
  ASSERT_TRUE(exported);
  // The reader isn't left to detect the date style: exportFile writes ISO 8601, so the same style
  // has to be passed here.
  const auto imported = json::decodeRecord<CalibrationProfile>(*exported, json::DateStyle::iso8601);
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->config, config);
  EXPECT_EQ(imported->modified, platform::Date{787654321});  // ISO 8601 keeps whole seconds
}

TEST(RecordJson, StoredFormOfASetting) {
  SpeakerSetting s;
  s.channel = 3;
  s.trimDb = -1.5;
  // The whole text is compared, so the order of the keys is fixed too. A false invert is not
  // written at all, while mute and eqEnabled are written whatever their value.
  EXPECT_EQ(encode(s),
            R"({"channel":3,"trimDb":-1.5,"delayMs":0,"mute":false,"eqEnabled":true,"eq":[],"plugins":[]})");
  s.invert = true;
  EXPECT_TRUE(encode(s).contains(R"("mute":false,"invert":true,"eqEnabled")"));
}

TEST(RecordJson, OptionalKeysAreWrittenOnlyWhenNeeded) {
  SpeakerConfig c;
  c.deviceUID = QStringLiteral("X");
  // An unset targetCurve leaves no key behind, whereas masterDb and processSystemAudio are written
  // even at their defaults.
  EXPECT_EQ(encode(c), R"({"deviceUID":"X","layout":"2.0","settings":[],"masterDb":0,"processSystemAudio":true})");
  c.targetCurve = TargetCurve::studio;
  EXPECT_TRUE(encode(c).endsWith(R"(,"targetCurve":"studio"})"));
  PluginSlot slot;
  EXPECT_FALSE(encode(slot).contains("\"state\""));
  // The single byte 1 becomes the bit groups 000000 and 010000, which Base64 writes as A and Q,
  // followed by two padding signs.
  slot.state = QByteArray("\x01", 1);
  EXPECT_TRUE(encode(slot).contains(R"("state":"AQ==")"));
}

TEST(RecordJson, SettingsAreAnArrayAlternatingSpeakerAndSetting) {
  const auto config = decode<SpeakerConfig>(
      R"({"deviceUID":"X","layout":"2.0","settings":["R",{"channel":2},"L",{"channel":1},"R",{"channel":5}]})");
  ASSERT_TRUE(config);
  // Three pairs leave two entries because R occurs twice.
  ASSERT_EQ(config->settings.size(), 2u);
  EXPECT_EQ(config->settings.at(Speaker::L).channel, 1);
  EXPECT_EQ(config->settings.at(Speaker::R).channel, 5);  // the later pair wins
  // R came first in the text that was read, yet L is written first: the order comes from the
  // container and not from the input.
  const QByteArray written = encode(*config);
  EXPECT_TRUE(written.contains(R"("settings":["L",{"channel":1,)")) << written.constData();
}

TEST(RecordJson, AbsentKeysTakeTheirDefaults) {
  const auto s = decode<SpeakerSetting>(R"({"channel":7})");
  ASSERT_TRUE(s);
  // Comparing with a default setting covers the remaining fields at once. A new field must
  // therefore have the same default in the struct and in the reader.
  SpeakerSetting expected;
  expected.channel = 7;
  EXPECT_EQ(*s, expected);

  const auto c = decode<SpeakerConfig>(R"({"deviceUID":"X","layout":"5.1","settings":[]})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->masterDb, 0);
  EXPECT_TRUE(c->processSystemAudio);
  // An absent curve stays unset and is not replaced by the flat one, so the two states remain
  // distinct.
  EXPECT_FALSE(c->targetCurve);

  // An explicit null counts as an absent key for these members and doesn't fail the record.
  const auto nulls = decode<SpeakerSetting>(R"({"channel":1,"trimDb":null,"eq":null,"plugins":null})");
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->trimDb, 0);
  EXPECT_TRUE(nulls->eq.empty());
}

TEST(RecordJson, PluginListsAreCutToTwoAndTheLegacyKeyIsRead) {
  const QByteArray slot = R"({"type":1,"subType":2,"manufacturer":3,"name":"A"})";
  struct Case {
    const char* name;
    QByteArray text;
    std::size_t slotCount;
  };
  // The slot count shows which key was used. A plugins list wins even when it is empty, so a user
  // who removed the last plug-in doesn't get the old one back. A third slot is dropped without
  // failing the setting.
  const Case cases[] = {
      {"three slots", "{\"channel\":1,\"plugins\":[" + slot + "," + slot + "," + slot + "]}", 2},
      {"legacy key alone", "{\"channel\":1,\"plugin\":" + slot + "}", 1},
      {"empty list beats legacy key", "{\"channel\":1,\"plugins\":[],\"plugin\":" + slot + "}", 0},
      {"neither", R"({"channel":1})", 0},
  };
  for (const auto& c : cases) {
    const auto s = decode<SpeakerSetting>(c.text);
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->plugins.size(), c.slotCount) << c.name;
  }
  // The legacy key is never written back.
  const auto legacy = decode<SpeakerSetting>("{\"channel\":1,\"plugin\":" + slot + "}");
  // The search text includes the closing quote and the colon, otherwise the plugins key would
  // match as well.
  EXPECT_FALSE(encode(*legacy).contains("\"plugin\":"));
}

TEST(RecordJson, SlotWithoutIdGetsANewOneEachRead) {
  const QByteArray text = R"({"type":1,"subType":2,"manufacturer":3,"name":"A"})";
  // Reading one text twice shows that the id is made during reading and not derived from the
  // content. Two reads of such a text are therefore unequal until the slot has been written out
  // with its id, as the last check does.
  const auto a = decode<PluginSlot>(text);
  const auto b = decode<PluginSlot>(text);
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->id.isNull());
  EXPECT_NE(a->id, b->id);
  EXPECT_FALSE(a->bypass);
  EXPECT_FALSE(a->state);
  EXPECT_EQ(decode<PluginSlot>(encode(*a)), a);
}

TEST(RecordJson, ChannelsThatNameNoOutputReadAsUnassigned) {
  // The value 1e12 is beyond a 32-bit integer. It has to read as 0, neither wrapping to some other
  // channel nor failing the setting.
  for (const char* channel : {"0", "-3", "1e12"}) {
    const auto s = decode<SpeakerSetting>(QByteArray("{\"channel\":") + channel + "}");
    ASSERT_TRUE(s) << channel;
    EXPECT_EQ(s->channel, 0) << channel;
  }
  SpeakerSetting s;
  s.channel = 3;
  // Channels count from 1 and outputs from 0, so channel 3 is index 2. That index exists among 8
  // outputs but not among 2, and channel 0 has none.
  EXPECT_EQ(s.outputIndex(8), 2);
  EXPECT_EQ(s.outputIndex(2), std::nullopt);
  s.channel = 0;
  EXPECT_EQ(s.outputIndex(8), std::nullopt);
}

TEST(RecordJson, UnreadableRecordsFailAsAWhole) {
  const QByteArray setting = "{\"channel\":1,\"eq\":[" + bandJson() + "]}";
  const auto config = [](const QByteArray& layout, const QByteArray& settings) {
    return "{\"deviceUID\":\"X\",\"layout\":" + layout + ",\"settings\":" + settings + "}";
  };
  // These two assertions show that the helpers build readable texts. Without them a slip in a
  // helper would make the failure cases below pass for the wrong reason.
  ASSERT_TRUE(decode<EQBand>(bandJson()));
  ASSERT_TRUE(decode<SpeakerConfig>(config("\"5.1\"", "[\"L\"," + setting + "]")));
  struct Case {
    const char* name;
    QByteArray text;
  };
  std::vector<Case> cases;
  // The missing key sits in a band inside a setting inside the configuration. The failure has to
  // travel all the way up, since dropping only the band would silently change the sound.
  for (const char* key : {"id", "type", "freq", "gainDb", "q", "enabled"})
    cases.push_back({key, config("\"5.1\"", "[\"L\",{\"channel\":1,\"eq\":[" + bandJson(key) + "]}]")});
  // Most rows here spoil one value in the configuration built above. For the unknown band type,
  // the type key is left out and a new one is inserted after the only opening brace of the band.
  // The odd settings list has three elements, so R has no setting to go with it.
  const Case more[] = {
      {"unknown layout", config("\"5.2\"", "[]")},
      {"layout as number", config("51", "[]")},
      {"unknown speaker", config("\"5.1\"", "[\"Lw\"," + setting + "]")},
      {"odd settings", config("\"5.1\"", "[\"L\"," + setting + ",\"R\"]")},
      {"settings as object", config("\"5.1\"", "{\"L\":" + setting + "}")},
      {"unknown band type", config("\"5.1\"", "[\"L\",{\"channel\":1,\"eq\":[" + bandJson("type").replace("{", "{\"type\":\"notch\",") + "]}]")},
      {"setting without channel", config("\"5.1\"", "[\"L\",{\"trimDb\":1}]")},
      {"trim as string", config("\"5.1\"", "[\"L\",{\"channel\":1,\"trimDb\":\"1\"}]")},
      {"slot without name", config("\"5.1\"", "[\"L\",{\"channel\":1,\"plugins\":[{\"type\":1,\"subType\":2,\"manufacturer\":3}]}]")},
      {"slot with bad state", config("\"5.1\"", "[\"L\",{\"channel\":1,\"plugins\":[{\"type\":1,\"subType\":2,\"manufacturer\":3,\"name\":\"A\",\"state\":\"*\"}]}]")},
      {"unknown target curve", "{\"deviceUID\":\"X\",\"layout\":\"2.0\",\"settings\":[],\"targetCurve\":\"loud\"}"},
      {"missing deviceUID", "{\"layout\":\"2.0\",\"settings\":[]}"},
      {"not JSON", "{\"deviceUID\":"},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const auto& c : cases) EXPECT_FALSE(decode<SpeakerConfig>(c.text)) << c.name;
}

TEST(RecordJson, ProfileNeedsEveryKey) {
  const CalibrationProfile profile{QUuid::createUuid(), QStringLiteral("Cine"), sampleConfig(),
                                   platform::Date{1000}};
  // Starting from the encoder's own output means that the removed key is the only possible cause
  // of a failure. fromJson reports it by throwing, where decodeRecord returns an empty optional.
  const QJsonObject full = json::parse(encode(profile)).toObject();
  for (const char* key : {"id", "name", "config", "modified"}) {
    QJsonObject o = full;
    o.remove(QString::fromLatin1(key));
    EXPECT_THROW(CalibrationProfile::fromJson(o), json::DecodeError) << key;
  }
}

TEST(RecordJson, NonFiniteValuesDoNotEncode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SpeakerConfig c = sampleConfig();
  // The sample has no entry for C, so the subscript first adds a default setting. JSON has no
  // notation for infinity or NaN, and one such value at any depth must fail the whole encoding.
  c.settings[Speaker::C].delayMs = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(json::encodeRecord(c));
  // Restoring the sample before each change leaves one bad field at a time, so each refusal is due
  // to that field alone.
  c = sampleConfig();
  c.settings[Speaker::L].eq[0].gainDb = nan;
  EXPECT_FALSE(json::encodeRecord(c));
  c = sampleConfig();
  c.masterDb = nan;
  EXPECT_FALSE(json::encodeRecord(c));
}

TEST(RecordJson, EqualityComparesEveryField) {
  const SpeakerConfig a = sampleConfig();
  SpeakerConfig b = a;
  EXPECT_EQ(a, b);
  // The difference lies in the bytes of a slot inside a setting, so equality has to reach down
  // through the nested lists.
  b.settings[Speaker::L].plugins[0].state = QByteArray("other");
  EXPECT_NE(a, b);
  b = a;
  b.targetCurve.reset();
  EXPECT_NE(a, b);
  b = a;
  b.settings[Speaker::L].eq[0].q = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(b, b);  // a NaN equals nothing
}

// A configuration as an earlier version stored it: keys in another order, "/" escaped, a legacy
// single plug-in without an id, absent optional keys.
TEST(RecordJson, ReadsStoredTextOfAnotherWriter) {
  // The adjacent literals join into one text. Being raw, they keep the backslash before the slash
  // for the JSON reader to remove. The band's id is in lower case, and masterDb is absent.
  const QByteArray stored =
      R"({"settings":["LFE",{"channel":4,"invert":true,"trimDb":2,"eq":[],"plugins":[],"mute":false,"eqEnabled":false},)"
      R"("L",{"eq":[{"q":0.707,"enabled":true,"gainDb":-2.5,"freq":120,"type":"lowShelf","id":"5b3c7e0a-9f1d-4c2b-8a6e-0d1f2e3c4b5a"}],)"
      R"("delayMs":1.25,"eqEnabled":true,"mute":false,"trimDb":-3,"channel":1,)"
      R"("plugin":{"name":"AUDelay","manufacturer":1634758764,"subType":1684368505,"type":1635083896,"state":"YnBsaXN0MDA="}}],)"
      R"("processSystemAudio":false,"layout":"2.1","deviceUID":"AppleUSBAudioEngine:Scarlett 18i20:1\/2","targetCurve":"atmosMusic"})";
  const auto c = decode<SpeakerConfig>(stored);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->deviceUID, QStringLiteral("AppleUSBAudioEngine:Scarlett 18i20:1/2"));
  EXPECT_EQ(c->layout, SpeakerLayout::s21);
  EXPECT_EQ(c->masterDb, 0);
  EXPECT_FALSE(c->processSystemAudio);
  EXPECT_EQ(c->targetCurve, TargetCurve::atmosMusic);
  const SpeakerSetting& l = c->settings.at(Speaker::L);
  EXPECT_EQ(l.trimDb, -3);
  EXPECT_EQ(l.delayMs, 1.25);
  ASSERT_EQ(l.eq.size(), 1u);
  EXPECT_EQ(l.eq[0].type, EQType::lowShelf);
  // uuidString gives upper case although the id was stored in lower case, so a rewritten file
  // differs in text but not in meaning.
  EXPECT_EQ(json::uuidString(l.eq[0].id), QStringLiteral("5B3C7E0A-9F1D-4C2B-8A6E-0D1F2E3C4B5A"));
  // The single legacy plug-in becomes a list of one.
  ASSERT_EQ(l.plugins.size(), 1u);
  EXPECT_EQ(l.plugins[0].type, 1635083896u);
  EXPECT_EQ(l.plugins[0].state, QByteArray("bplist00"));
  const SpeakerSetting& lfe = c->settings.at(Speaker::LFE);
  EXPECT_TRUE(lfe.invert);
  EXPECT_FALSE(lfe.eqEnabled);
  // Written back in our form, it reads as the same configuration (the slot keeps its new id).
  const QByteArray written = encode(*c);
  EXPECT_TRUE(written.contains(R"("deviceUID":"AppleUSBAudioEngine:Scarlett 18i20:1\/2")"));
  EXPECT_TRUE(written.contains("5B3C7E0A-9F1D-4C2B-8A6E-0D1F2E3C4B5A"));
  // Decoding the original text again would not give an equal configuration, since its slot has no
  // id and would receive another.
  EXPECT_EQ(decode<SpeakerConfig>(written), c);
}
