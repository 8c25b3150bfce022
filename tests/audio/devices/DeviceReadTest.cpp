/*
 * Describes devices in a virtual rig, reads them back through AudioDevice, SpatialProbe and the
 * HAL readers, and compares every result with what the rig was given. The fixture's install comes
 * first, since device ids exist only in the installed world. Read failures are injected
 * afterwards, and a later load sees them because it reads the hardware again. The tests fix the
 * fallbacks too: a field that cannot be read becomes an empty, zero or generated value, and a load
 * never reports an error.
 */
#include "VirtualRig.h"

#include "audio/devices/HAL.h"

using namespace ambio;
using namespace ambio::test;

namespace {

// Converts UTF-8 literals in order, so that expected channel names can be written as plain text
// and compared with a record's QString list.
std::vector<QString> qstrings(std::initializer_list<const char*> texts) {
  std::vector<QString> out;
  for (const char* t : texts) out.push_back(QString::fromUtf8(t));
  return out;
}

}  // namespace

// Output channels are numbered through the streams, so the second stream's first channel is number
// 3. That channel has no name in the rig and is read as "Salida 3", with its 1-based number on the
// device.
TEST_F(VirtualRigTest, DeviceRecordReadsEveryField) {
  auto d = outputDevice("iface", {2, 6}, {"Out 1", "Out 2", std::nullopt, "", "Out 5", "Out 6", "Out 7", "Out 8"});
  d.transport = hw::kTransportThunderbolt;
  d.input.streams = {4};
  d.layout = {1, 2, 3, 4, 5, 6, 33, 34};
  d.spatial = hw::Rig::Spatial{12, {7, 8}};
  install({d});
  const AudioDevice device = load("iface");
  EXPECT_EQ(device.id, id("iface"));
  EXPECT_EQ(device.uid, QStringLiteral("iface"));
  EXPECT_EQ(device.name, QStringLiteral("iface name"));
  EXPECT_EQ(device.transport, hw::kTransportThunderbolt);
  EXPECT_EQ(device.outputChannels, 8);  // two streams, 2 + 6
  EXPECT_EQ(device.inputChannels, 4);
  EXPECT_EQ(device.layout, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 33, 34}));
  EXPECT_EQ(device.channelNames,
            qstrings({"Out 1", "Out 2", "Salida 3", "Salida 4", "Out 5", "Out 6", "Out 7", "Out 8"}));
  // The result holds the source list before the number, the reverse of the rig's Spatial{12, {7,
  // 8}}.
  EXPECT_EQ(device.spatial, (SpatialProbe::Result{true, {7, 8}, 12}));
}

// The fallbacks differ by field: a name that cannot be read is built from the device's id, missing
// channel names from their numbers, and the rest become empty or zero.
TEST_F(VirtualRigTest, UnreadableFieldsTakeNeutralValues) {
  auto unnamed = outputDevice("unnamed", {2});
  unnamed.name = std::nullopt;
  auto empty = outputDevice("empty", {});
  empty.name = "";
  empty.input.streams = {1};
  install({unnamed, empty});
  const AudioDevice a = load("unnamed");
  EXPECT_EQ(a.name, QStringLiteral("Dispositivo ") + QString::number(a.id));
  EXPECT_EQ(a.channelNames, qstrings({"Salida 1", "Salida 2"}));
  EXPECT_TRUE(a.layout.empty());  // a stereo tag without descriptions
  EXPECT_EQ(a.spatial, SpatialProbe::Result{});
  const AudioDevice b = load("empty");
  EXPECT_EQ(b.name, QString());  // read, but empty: kept
  EXPECT_TRUE(b.channelNames.empty());
  EXPECT_EQ(b.outputChannels, 0);

  // These faults join the world already installed, so record a, loaded earlier, keeps its values
  // and only the next load is affected. The stream configuration fails at its size query; with no
  // channel count there are no channels to name either, so even the generated names disappear.
  failReads("unnamed", hw::kPropDeviceUID);
  failReads("unnamed", hw::kPropTransportType);
  failReads("unnamed", hw::kPropStreamConfiguration, "size");
  const AudioDevice c = load("unnamed");
  EXPECT_EQ(c.uid, QString());
  EXPECT_EQ(c.transport, 0u);
  EXPECT_EQ(c.outputChannels, 0);
  EXPECT_TRUE(c.channelNames.empty());

  // A device that is gone reads as nothing at all.
  const AudioDevice gone = AudioDevice::load(9999);
  // The generated name appears even for an id that no device has, so a name does not show that the
  // device exists; the empty uid and the zero channel counts do.
  EXPECT_EQ(gone.name, QStringLiteral("Dispositivo 9999"));
  EXPECT_EQ(gone.uid, QString());
  EXPECT_EQ(gone.outputChannels + gone.inputChannels, 0);
}

// Two loads of one device must be interchangeable as values and as hash keys. The second device
// has the same channels and names but another uid, device name, layout and spatial data, which
// must show in both the comparison and the hash.
TEST_F(VirtualRigTest, EqualLoadsGiveEqualRecordsAndHashes) {
  auto d = outputDevice("iface", {8}, numbered(8, "Line "));
  d.layout = {1, 2};
  d.spatial = hw::Rig::Spatial{8, {1}};
  install({d, outputDevice("other", {8}, numbered(8, "Line "))});
  const AudioDevice first = load("iface");
  const AudioDevice second = load("iface");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.hash(), second.hash());
  EXPECT_EQ(std::hash<AudioDevice>{}(first), first.hash());
  EXPECT_NE(first, load("other"));
  EXPECT_NE(first.hash(), load("other").hash());
}

// Of the five sources offered the first three are kept in their order; the number beside them, 16,
// is not reduced to match.
TEST_F(VirtualRigTest, SpatialProbeKeepsAtMostThreeSources) {
  auto d = outputDevice("iface", {2});
  d.spatial = hw::Rig::Spatial{16, {1, 2, 3, 4, 5}};
  install({d});
  EXPECT_EQ(SpatialProbe::query(QStringLiteral("iface")), (SpatialProbe::Result{true, {1, 2, 3}, 16}));
  EXPECT_EQ(SpatialProbe::query(std::nullopt), SpatialProbe::Result{});   // refused without a UID
  EXPECT_EQ(SpatialProbe::query(QStringLiteral("absent")), SpatialProbe::Result{});
  EXPECT_EQ(SpatialProbe::queryWith(nullptr, QStringLiteral("iface")), SpatialProbe::Result{});  // no function
}

// The total is the device's own latency plus one stream's: 96 + 24 = 120 frames, although the
// device has two output streams. Without streams in a scope, the device's 50 frames stand alone.
TEST_F(VirtualRigTest, LatencyIsDeviceAndFirstStream) {
  auto d = outputDevice("iface", {2, 2});
  d.output.latencyFrames = 96;
  d.output.streamLatencyFrames = 24;
  d.input.latencyFrames = 50;  // no input streams
  install({d});
  EXPECT_EQ(HAL::latencyFrames(id("iface"), hw::kScopeOutput), 120);
  EXPECT_EQ(HAL::latencyFrames(id("iface"), hw::kScopeInput), 50);
  failReads("iface", hw::kPropLatency);  // the device's own latency; its streams still answer
  EXPECT_EQ(HAL::latencyFrames(id("iface"), hw::kScopeOutput), 24);
}

// The single-value readers report an absent value as nullopt, and the list readers report it as an
// empty list. Channel numbers passed to inputChannelName count from 1.
TEST_F(VirtualRigTest, SmallReaders) {
  auto d = outputDevice("iface", {4}, numbered(4, "Out "));
  d.stereoPair = std::array<std::uint32_t, 2>{3, 4};
  d.input.streams = {2};
  d.input.channelNames = {"Mic", ""};
  install({d, outputDevice("plain", {2})}, "plain");
  EXPECT_EQ(HAL::stereoPair(id("iface")), (std::array<std::uint32_t, 2>{3, 4}));
  EXPECT_EQ(HAL::stereoPair(id("plain")), std::nullopt);
  EXPECT_EQ(HAL::inputChannelName(id("iface"), 1), QStringLiteral("Mic"));
  EXPECT_EQ(HAL::inputChannelName(id("iface"), 2), std::nullopt);  // empty
  EXPECT_EQ(HAL::inputChannelName(id("iface"), 3), std::nullopt);  // no such channel
  EXPECT_EQ(HAL::getUInt32(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice)), id("plain"));
  // The device list keeps the order in which the rig was installed.
  const auto ids = HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropDevices));
  EXPECT_EQ(ids, (std::vector<hw::ObjectID>{id("iface"), id("plain")}));
  EXPECT_TRUE(HAL::getIDs(id("iface"), HAL::address(hw::kPropStreams, hw::kScopeOutput)).size() == 1);
  EXPECT_TRUE(HAL::getIDs(9999, HAL::address(hw::kPropStreams, hw::kScopeOutput)).empty());
  // From here the system's device list cannot be read, and the reader gives the same empty list as
  // for an object that does not exist.
  failReads("", hw::kPropDevices);
  EXPECT_TRUE(HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropDevices)).empty());
}
