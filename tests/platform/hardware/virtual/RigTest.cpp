// Rig files, the built-in default rig and the state the virtual hardware keeps across restarts.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdlib>
#include <stdexcept>

#include "support/VirtualHardwareTest.h"

namespace ambio::platform::hw::test {
namespace {

// Checks the rig from several sides: what the built-in rig contains and that the documented copy
// matches it, how the environment picks a rig, which JSON is refused, and what a state file brings
// back. The two persistence tests follow one path: a state file is written, either through
// property writes or by hand, the world is dropped, the same rig is installed again, and the
// values are read back through the property calls. The current world is shared by the whole
// process, so a test clears it with World::setCurrent(nullptr) before it expects another rig or
// another state to be loaded.
class RigTest : public HardwareTest {};

TEST_F(RigTest, DefaultRigIsAHomeStudioWorthCalibrating) {
  const Rig rig = Rig::defaultRig();
  ASSERT_EQ(rig.devices.size(), 3u);
  const auto& iface = rig.devices[0];
  EXPECT_EQ(iface.output.channels(), 16);
  int named = 0;
  // Channel names are optional, so unnamed channels are skipped. Comparing find with 0 accepts a
  // name only when it begins with the word, not when the word comes later in it.
  for (const auto& n : iface.output.channelNames)
    if (n && (n->find("Headphones") == 0 || n->find("S/PDIF") == 0 || n->find("ADAT") == 0)) ++named;
  EXPECT_GE(named, 6);
  const auto& mic = rig.devices[1];
  EXPECT_EQ(mic.ppm, 40);
  EXPECT_GT(mic.input.latencyFrames, 0u);
  ASSERT_TRUE(rig.room);
  ASSERT_EQ(rig.room->speakers.size(), 12u);
  // The distance search starts at 1e9 so that the first speaker replaces it. The gain extremes
  // start at 0 dB, so the -6 and 6 expected below can only come from speakers in the rig.
  double nearest = 1e9, farthest = 0, quietest = 0, loudest = 0;
  int inverted = 0, subwoofers = 0;
  for (const auto& s : rig.room->speakers) {
    nearest = std::min(nearest, s.distanceM), farthest = std::max(farthest, s.distanceM);
    quietest = std::min(quietest, s.gainDb), loudest = std::max(loudest, s.gainDb);
    // The bools add 0 or 1 each. A speaker counts as a subwoofer when it has a low-pass frequency
    // above 0.
    inverted += s.invert, subwoofers += s.lowPassHz > 0;
  }
  // Exact comparison works here because min and max hand the rig's numbers on without any
  // arithmetic.
  EXPECT_EQ(nearest, 1.8);
  EXPECT_EQ(farthest, 4.5);
  EXPECT_EQ(quietest, -6);
  EXPECT_EQ(loudest, 6);
  EXPECT_EQ(inverted, 1);
  EXPECT_EQ(subwoofers, 1);
  EXPECT_FALSE(rig.room->modes.empty());
}

TEST_F(RigTest, DocumentedDefaultRigIsTheBuiltInOne) {
  QFile doc(QString(AMBIO_TEST_DATA_DIR) + "/../docs/virtual-hardware.md");
  ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(doc.readAll());
  // The last JSON block of the document is the one compared, so other JSON examples may stand
  // before the default rig but not after it.
  const auto start = text.lastIndexOf("```json\n");
  ASSERT_GE(start, 0);
  // The opening fence is 8 characters long: three backquotes, four letters and the line break.
  // Searching from start + 8 keeps the opening fence from being found as the closing one.
  const auto end = text.indexOf("```", start + 8);
  const auto documented = QJsonDocument::fromJson(text.mid(start + 8, end - start - 8).toUtf8());
  ASSERT_FALSE(documented.isNull());
  // Both sides are parsed first, so spacing and the order of keys may differ. The null check above
  // keeps a document that failed to parse out of this comparison.
  EXPECT_EQ(documented, QJsonDocument::fromJson(Rig::defaultRigJson()));
}

TEST_F(RigTest, EnvironmentNamesTheRigOfTheCurrentWorld) {
  // A world that is already current would be returned as it is, so it is cleared before every
  // change of AMBIO_RIG. The next call of World::current() then has to choose a rig again.
  World::setCurrent(nullptr);
  ::setenv("AMBIO_RIG", rigPath("tap.json").c_str(), 1);
  EXPECT_EQ(World::current()->rig().name.rfind("tap:", 0), 0u);
  World::setCurrent(nullptr);
  ::setenv("AMBIO_RIG", rigPath("no-such-rig.json").c_str(), 1);
  // A path to a rig that does not exist ends in the built-in rig, the same result as with the
  // variable unset below.
  EXPECT_EQ(World::current()->rig().name, "Home studio 7.1.4");
  World::setCurrent(nullptr);
  ::unsetenv("AMBIO_RIG");
  EXPECT_EQ(World::current()->rig().name, "Home studio 7.1.4");
  // Looking up a device by its uid shows that the fallback brought the rig's devices along and not
  // just its name.
  EXPECT_NE(World::current()->deviceID("studio-interface-1612"), kUnknownObject);
}

TEST_F(RigTest, MalformedRigsAreRefusedWithAReason) {
  // Each string must be refused as a whole, whether it is cut short, has the wrong top-level type,
  // lacks a uid or uses an unknown word. In the stream lists each number is a channel count: [200,
  // 100] asks for 300 channels over two streams, and [2.5] is no whole count.
  for (const char* json : {"[]", "{\"devices\": [{\"name\": \"no uid\"}]}", "{\"devices\": [{\"uid\": \"x\", \"bufferFrames\": 4}]}",
                           "{\"permissions\": {\"systemAudio\": \"maybe\"}}", "{\"faults\": [{\"kind\": \"gremlin\"}]}", "{",
                           // clock values whose sample times would not fit in 64 bits
                           "{\"devices\": [{\"uid\": \"x\", \"clock\": {\"ppm\": 1e70}}]}",
                           "{\"devices\": [{\"uid\": \"x\", \"clock\": {\"offsetFrames\": -1e300}}]}",
                           "{\"devices\": [{\"uid\": \"x\", \"sampleRate\": 1e300}]}",
                           "{\"devices\": [{\"uid\": \"x\", \"sampleRate\": 0}]}",
                           "{\"devices\": [{\"uid\": \"x\", \"availableRates\": [48000, -1]}]}",
                           // channel counts whose sample histories could not be held
                           "{\"devices\": [{\"uid\": \"x\", \"output\": {\"streams\": [666666664]}}]}",
                           "{\"devices\": [{\"uid\": \"x\", \"input\": {\"streams\": [200, 100]}}]}",
                           "{\"devices\": [{\"uid\": \"x\", \"output\": {\"streams\": [0]}}]}",
                           "{\"devices\": [{\"uid\": \"x\", \"output\": {\"streams\": [2.5]}}]}",
                           // distances whose impulse responses would not fit in memory
                           "{\"room\": {\"speakers\": [{\"channel\": 1, \"distanceM\": 2e88}]}}",
                           "{\"room\": {\"speakers\": [{\"channel\": 1, \"reflections\": [{\"extraDistanceM\": 1e9}]}]}}"}) {
    // The JSON goes into the failure message because the loop would not otherwise tell which
    // string was accepted.
    EXPECT_THROW(Rig::fromJson(json), std::runtime_error) << json;
  }
}

TEST_F(RigTest, WrittenPropertiesSurviveARestartOfTheHardware) {
  QTemporaryDir dir;
  World::Options options = manualOptions();
  // The temporary directory starts empty, so the hw folder does not exist yet and has to be
  // created when the state is saved.
  options.statePath = QDir(dir.path()).filePath("hw/virtual-hardware.json").toStdString();
  // The last two labels break the running sequence on purpose of the check below: reading 33 at
  // index 6 cannot be mistaken for a plain 1 to 8 numbering.
  const std::uint32_t labels[] = {1, 2, 3, 4, 5, 6, 33, 34};
  const std::uint32_t pair[2] = {7, 8};
  {
    install("basic.json", options);
    // The layout ends in a list of descriptions, so its storage is a byte buffer sized for eight
    // of them and viewed as a ChannelLayout.
    std::vector<std::byte> bytes(ChannelLayout::sizeFor(8));
    auto* layout = reinterpret_cast<ChannelLayout*>(bytes.data());
    layout->numberDescriptions = 8;
    for (int i = 0; i < 8; ++i) layout->descriptions[i].label = labels[i];
    const ObjectID dev = id("iface-8"), other = id("no-name");
    ASSERT_EQ(setPropertyData(dev, address(kPropPreferredChannelLayout, kScopeOutput), 0, nullptr,
                              static_cast<std::uint32_t>(bytes.size()), bytes.data()), kNoError);
    ASSERT_EQ(setPropertyData(dev, address(kPropPreferredStereoChannels, kScopeOutput), 0, nullptr, 8, pair), kNoError);
    ASSERT_EQ(setPropertyData(kSystemObject, address(kPropDefaultOutputDevice), 0, nullptr, 4, &other), kNoError);
  }
  // Both the current world and the fixture's own reference are given up, so what is read after the
  // next install comes from the state file and not from the old world.
  World::setCurrent(nullptr);
  world.reset();
  install("basic.json", options);
  // Ids are looked up again by uid in the new world instead of being carried over from the block
  // above.
  const ObjectID dev = id("iface-8");
  std::uint32_t size = 0;
  ASSERT_EQ(getPropertyDataSize(dev, address(kPropPreferredChannelLayout, kScopeOutput), 0, nullptr, size), kNoError);
  std::vector<std::byte> bytes(size);
  ASSERT_EQ(getPropertyData(dev, address(kPropPreferredChannelLayout, kScopeOutput), 0, nullptr, size, bytes.data()), kNoError);
  const auto* layout = reinterpret_cast<const ChannelLayout*>(bytes.data());
  ASSERT_EQ(layout->numberDescriptions, 8u);
  EXPECT_EQ(layout->descriptions[6].label, 33u);
  std::uint32_t back[2] = {};
  // The size still holds the byte count of the layout, so it is set to the 8 bytes of two 32-bit
  // channel numbers before the next read.
  size = 8;
  ASSERT_EQ(getPropertyData(dev, address(kPropPreferredStereoChannels, kScopeOutput), 0, nullptr, size, back), kNoError);
  EXPECT_EQ(back[0], 7u);
  EXPECT_EQ(read<ObjectID>(kSystemObject, address(kPropDefaultOutputDevice)), id("no-name"));

  // Without a state file the hardware starts from the rig.
  World::setCurrent(nullptr);
  world.reset();
  install("basic.json");
  EXPECT_EQ(read<ObjectID>(kSystemObject, address(kPropDefaultOutputDevice)), id("iface-8"));
}

// The state file is outside data: what a device's own property writes could not have made is
// not restored, and the rig's value stays.
TEST_F(RigTest, StateTheDevicesCouldNotHaveWrittenIsNotRestored) {
  QTemporaryDir dir;
  World::Options options = manualOptions();
  options.statePath = QDir(dir.path()).filePath("virtual-hardware.json").toStdString();
  // The number of labels varies with the layout, so the byte size is asked for first. The uid is
  // resolved on every call, which lets the helper work on whichever world is installed at the
  // time.
  auto labelsOf = [&](const std::string& uid) {
    std::uint32_t size = 0;
    const auto layoutAddress = address(kPropPreferredChannelLayout, kScopeOutput);
    EXPECT_EQ(getPropertyDataSize(id(uid), layoutAddress, 0, nullptr, size), kNoError);
    std::vector<std::byte> bytes(size);
    EXPECT_EQ(getPropertyData(id(uid), layoutAddress, 0, nullptr, size, bytes.data()), kNoError);
    const auto* layout = reinterpret_cast<const ChannelLayout*>(bytes.data());
    std::vector<std::uint32_t> labels;
    for (std::uint32_t i = 0; i < layout->numberDescriptions; ++i) labels.push_back(layout->descriptions[i].label);
    return labels;
  };
  auto pairOf = [&](const std::string& uid) {
    std::array<std::uint32_t, 2> pair{};
    std::uint32_t size = 8;
    EXPECT_EQ(getPropertyData(id(uid), address(kPropPreferredStereoChannels, kScopeOutput), 0, nullptr, size,
                              pair.data()),
              kNoError);
    return pair;
  };
  // This install has no state path, so the values read next are the rig's own and serve as the
  // expected result wherever a state is rejected.
  install("basic.json");
  const auto rigLabels = labelsOf("iface-8");
  const auto rigPair = pairOf("iface-8");
  const auto rigOutput = read<ObjectID>(kSystemObject, address(kPropDefaultOutputDevice));
  const auto rigInput = read<ObjectID>(kSystemObject, address(kPropDefaultInputDevice));

  // The state text is written to the file as it stands; the other fields are what the device must
  // report afterwards. A property the state leaves out is expected to keep the rig's value.
  struct Case {
    const char* name;
    const char* state;
    std::vector<std::uint32_t> labels;
    std::array<std::uint32_t, 2> pair;
    const char* defaultOutput;  // none: the rig's
    const char* defaultInput;
  };
  // A layout that is too long is cut: of ten labels the eight outputs keep 1 to 8. A layout with
  // one bad value is dropped whole, so [1, 2.5] does not even keep the 1, and a bad tag takes good
  // labels with it. Stereo channels count from 1, so both numbers of [0, 9] lie outside 1 to 8,
  // while [8, 3] is accepted although it descends.
  const std::vector<Case> cases = {
      {"a layout longer than the outputs keeps as many labels as there are outputs",
       R"({"devices": {"iface-8": {"layout": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], "layoutTag": 0}}})",
       {1, 2, 3, 4, 5, 6, 7, 8}, rigPair, nullptr, nullptr},
      {"a label that is no whole 32-bit number", R"({"devices": {"iface-8": {"layout": [1, 2.5], "layoutTag": 0}}})",
       rigLabels, rigPair, nullptr, nullptr},
      {"a negative label", R"({"devices": {"iface-8": {"layout": [-1], "layoutTag": 0}}})", rigLabels, rigPair,
       nullptr, nullptr},
      {"a tag past 32 bits", R"({"devices": {"iface-8": {"layout": [1, 2], "layoutTag": 1e300}}})", rigLabels,
       rigPair, nullptr, nullptr},
      {"a stereo pair outside the outputs", R"({"devices": {"iface-8": {"stereoPair": [0, 9]}}})", rigLabels,
       rigPair, nullptr, nullptr},
      {"a stereo pair of huge numbers", R"({"devices": {"iface-8": {"stereoPair": [1e300, -5]}}})", rigLabels,
       rigPair, nullptr, nullptr},
      {"a good pair", R"({"devices": {"iface-8": {"stereoPair": [8, 3]}}})", rigLabels, {8, 3}, nullptr, nullptr},
      {"a default output that cannot play, a default input that cannot record",
       R"({"defaultOutput": "mic-usb", "defaultInput": "no-name"})", rigLabels, rigPair, nullptr, nullptr},
      {"default devices that can", R"({"defaultOutput": "no-name", "defaultInput": "iface-8"})", rigLabels, rigPair,
       "no-name", "iface-8"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    World::setCurrent(nullptr);
    world.reset();
    QFile file(QString::fromStdString(options.statePath));
    // Truncating removes the previous case's text, which may be longer than the new one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(test.state);
    // Closing flushes the buffered text to disk, which must happen before install reads the file.
    file.close();
    install("basic.json", options);
    EXPECT_EQ(labelsOf("iface-8"), test.labels);
    EXPECT_EQ(pairOf("iface-8"), test.pair);
    // The rig's default ids were read in the first world, so these comparisons rely on the same
    // rig giving a device the same id on each install.
    EXPECT_EQ(read<ObjectID>(kSystemObject, address(kPropDefaultOutputDevice)),
              test.defaultOutput ? id(test.defaultOutput) : rigOutput);
    EXPECT_EQ(read<ObjectID>(kSystemObject, address(kPropDefaultInputDevice)),
              test.defaultInput ? id(test.defaultInput) : rigInput);
  }
}

}  // namespace
}  // namespace ambio::platform::hw::test
