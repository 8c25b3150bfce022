// Property reads and writes of the virtual hardware, as the device list and the layout writer
// use them.
#include <QCoreApplication>
#include <QObject>
#include <cstring>
#include <vector>

#include "support/VirtualHardwareTest.h"

namespace ambio::platform::hw::test {
namespace {

// Reads and writes the properties of the system object, devices and streams, and checks values,
// statuses and change notices. Variable-length properties are asked for their size first and then
// read into a buffer of that size, which the static helpers wrap for ID lists, channel counts and
// channel layouts. Writes are confirmed by reading back, and refused ones by their status. Change
// notices wait in the Qt event loop, so tests call processEvents before counting them. Each test
// gets its own world from SetUp, so changes such as a vanished device do not carry over.
class PropertiesTest : public HardwareTest {
 protected:
  void SetUp() override { install("basic.json"); }

  // An empty result stands for an empty list as well as for a failed size query or read.
  static std::vector<ObjectID> ids(ObjectID object, std::uint32_t selector, std::uint32_t scope = kScopeGlobal) {
    std::uint32_t size = 0;
    if (getPropertyDataSize(object, address(selector, scope), 0, nullptr, size) != kNoError) return {};
    std::vector<ObjectID> out(size / 4);
    if (getPropertyData(object, address(selector, scope), 0, nullptr, size, out.data()) != kNoError) return {};
    // The read sets size to the bytes it actually wrote, so the vector is cut to that many 4-byte
    // IDs in case the list became shorter since the size query.
    out.resize(size / 4);
    return out;
  }
  // Sums the channels over the buffers of the stream configuration in one scope. Zero is also
  // returned when a call fails, so it does not prove that the property could be read.
  static int channelCount(ObjectID device, std::uint32_t scope) {
    std::uint32_t size = 0;
    if (getPropertyDataSize(device, address(kPropStreamConfiguration, scope), 0, nullptr, size) != kNoError) return 0;
    std::vector<std::byte> bytes(size);
    if (getPropertyData(device, address(kPropStreamConfiguration, scope), 0, nullptr, size, bytes.data()) != kNoError)
      return 0;
    const auto* list = reinterpret_cast<const BufferList*>(bytes.data());
    int total = 0;
    for (std::uint32_t i = 0; i < list->numberBuffers; ++i) total += static_cast<int>(list->buffers[i].numberChannels);
    return total;
  }
  // Returns the labels in channel order, one per description in the output layout, or an empty
  // vector if either call fails.
  static std::vector<std::uint32_t> layoutLabels(ObjectID device) {
    std::uint32_t size = 0;
    const auto a = address(kPropPreferredChannelLayout, kScopeOutput);
    if (getPropertyDataSize(device, a, 0, nullptr, size) != kNoError) return {};
    std::vector<std::byte> bytes(size);
    if (getPropertyData(device, a, 0, nullptr, size, bytes.data()) != kNoError) return {};
    const auto* layout = reinterpret_cast<const ChannelLayout*>(bytes.data());
    std::vector<std::uint32_t> labels;
    for (std::uint32_t i = 0; i < layout->numberDescriptions; ++i) labels.push_back(layout->descriptions[i].label);
    return labels;
  }
  static Status writeLayout(ObjectID device, const std::vector<std::uint32_t>& labels) {
    // The record ends in a variable number of descriptions, so its size depends on the label
    // count: 8 labels need 172 bytes. The vector starts zeroed, so all fields not set below are
    // zero.
    std::vector<std::byte> bytes(ChannelLayout::sizeFor(labels.size()));
    auto* layout = reinterpret_cast<ChannelLayout*>(bytes.data());
    layout->numberDescriptions = static_cast<std::uint32_t>(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) layout->descriptions[i].label = labels[i];
    return setPropertyData(device, address(kPropPreferredChannelLayout, kScopeOutput), 0, nullptr,
                           static_cast<std::uint32_t>(bytes.size()), bytes.data());
  }
};

TEST_F(PropertiesTest, SystemListsEveryDeviceInRigOrderWithTheDefaultOutput) {
  const auto devices = ids(kSystemObject, kPropDevices);
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(readString(devices[0], address(kPropDeviceUID)), "iface-8");
  EXPECT_EQ(readString(devices[3], address(kPropDeviceUID)), "no-channels");
  EXPECT_EQ(read<ObjectID>(kSystemObject, address(kPropDefaultOutputDevice)), id("iface-8"));
}

TEST_F(PropertiesTest, NamesDistinguishEmptyFromUnreadable) {
  EXPECT_EQ(readString(id("iface-8"), address(kPropName)), "Interface 8");
  // An empty string means the name was read and is empty; nullopt means the read failed. Callers
  // can tell the two apart.
  EXPECT_EQ(readString(id("mic-usb"), address(kPropName)), "");
  EXPECT_EQ(readString(id("no-name"), address(kPropName)), std::nullopt);
  EXPECT_EQ(readString(id("iface-8"), address(kPropElementName, kScopeOutput, 2)), "Out 2");
  EXPECT_EQ(readString(id("iface-8"), address(kPropElementName, kScopeOutput, 3)), std::nullopt);
  // Output 3 exists but has no name, while output 9 lies beyond the eight outputs; both reads fail
  // alike.
  EXPECT_EQ(readString(id("iface-8"), address(kPropElementName, kScopeOutput, 9)), std::nullopt);
  EXPECT_EQ(readString(id("iface-8"), address(kPropElementName, kScopeInput, 1)), "In 1");
}

TEST_F(PropertiesTest, StreamConfigurationCountsEveryStreamsChannels) {
  EXPECT_EQ(channelCount(id("iface-8"), kScopeOutput), 8);
  EXPECT_EQ(channelCount(id("iface-8"), kScopeInput), 2);
  EXPECT_EQ(channelCount(id("mic-usb"), kScopeOutput), 0);
  EXPECT_EQ(channelCount(id("mic-usb"), kScopeInput), 1);
  EXPECT_EQ(channelCount(id("no-channels"), kScopeOutput), 0);
}

TEST_F(PropertiesTest, LatencyOfDeviceAndOfItsStreams) {
  const ObjectID dev = id("iface-8");
  EXPECT_EQ(read<std::uint32_t>(dev, address(kPropLatency, kScopeOutput)), 100u);
  EXPECT_EQ(read<std::uint32_t>(dev, address(kPropLatency, kScopeInput)), 90u);
  const auto outStreams = ids(dev, kPropStreams, kScopeOutput);
  ASSERT_EQ(outStreams.size(), 2u);
  // A stream is an object of its own: its latency is read through the stream's ID and is separate
  // from the 100 frames of the device.
  EXPECT_EQ(read<std::uint32_t>(outStreams[0], address(kPropLatency)), 20u);
  EXPECT_TRUE(ids(id("no-channels"), kPropStreams, kScopeInput).empty());
}

TEST_F(PropertiesTest, ScalarPropertiesRefuseTooSmallBuffersAndArraysTruncate) {
  std::uint16_t small = 0;
  std::uint32_t size = sizeof small;
  // A scalar is never cut short: 2 bytes offered for a 4-byte value is an error.
  EXPECT_EQ(getPropertyData(id("iface-8"), address(kPropTransportType), 0, nullptr, size, &small), kBadPropertySizeError);
  ObjectID first = 0;
  size = sizeof first;
  // The four devices would need 16 bytes. With room for 4, the call succeeds, writes the first ID
  // and reports 4 bytes, so success alone does not mean the whole list was returned.
  EXPECT_EQ(getPropertyData(kSystemObject, address(kPropDevices), 0, nullptr, size, &first), kNoError);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(first, id("iface-8"));
}

TEST_F(PropertiesTest, UnknownObjectsAndPropertiesFailWithStatus) {
  std::uint32_t value = 0, size = 4;
  EXPECT_EQ(getPropertyData(9999, address(kPropTransportType), 0, nullptr, size, &value), kBadObjectError);
  EXPECT_EQ(getPropertyData(id("iface-8"), address(fourCC("zzzz")), 0, nullptr, size, &value), kUnknownPropertyError);
  // The microphone has no outputs, so the property does not exist there. That is the status
  // returned, although 4 bytes would also be too few for a pair of channels.
  EXPECT_EQ(getPropertyData(id("mic-usb"), address(kPropPreferredStereoChannels, kScopeOutput), 0, nullptr, size, &value),
            kUnknownPropertyError);
}

TEST_F(PropertiesTest, ChannelLayoutWrittenIsReadBackAndSizedByItsDescriptions) {
  const ObjectID dev = id("iface-8");
  // Before any write, the layout labels the first two channels 1 and 2 and leaves the other six
  // unknown.
  EXPECT_EQ(layoutLabels(dev), (std::vector<std::uint32_t>{1, 2, kChannelLabelUnknown, kChannelLabelUnknown,
                                                           kChannelLabelUnknown, kChannelLabelUnknown,
                                                           kChannelLabelUnknown, kChannelLabelUnknown}));
  const std::vector<std::uint32_t> labels{1, 2, 3, 4, 5, 6, 33, 34};
  ASSERT_EQ(writeLayout(dev, labels), kNoError);
  EXPECT_EQ(layoutLabels(dev), labels);
  std::uint32_t size = 0;
  ASSERT_EQ(getPropertyDataSize(dev, address(kPropPreferredChannelLayout, kScopeOutput), 0, nullptr, size), kNoError);
  // The fixed 32 bytes already include one description, and each further one adds 20: eight
  // descriptions take 32 + 140 = 172 bytes.
  EXPECT_EQ(size, 32u + 20u * 7u);

  // A record shorter than its descriptions need is refused and changes nothing.
  std::vector<std::byte> bytes(ChannelLayout::sizeFor(8));
  reinterpret_cast<ChannelLayout*>(bytes.data())->numberDescriptions = 8;
  // The buffer really holds all eight descriptions; only the size passed is too small, 40 bytes
  // where the count in the record calls for 172. The zeroed labels would show up in the read below
  // if any had been stored.
  EXPECT_EQ(setPropertyData(dev, address(kPropPreferredChannelLayout, kScopeOutput), 0, nullptr, 40, bytes.data()),
            kBadPropertySizeError);
  EXPECT_EQ(layoutLabels(dev), labels);
}

TEST_F(PropertiesTest, StereoPairAndDefaultOutputWrites) {
  const ObjectID dev = id("iface-8");
  const std::uint32_t pair[2] = {3, 4};
  ASSERT_EQ(setPropertyData(dev, address(kPropPreferredStereoChannels, kScopeOutput), 0, nullptr, 8, pair), kNoError);
  std::uint32_t back[2] = {};
  std::uint32_t size = 8;
  ASSERT_EQ(getPropertyData(dev, address(kPropPreferredStereoChannels, kScopeOutput), 0, nullptr, size, back), kNoError);
  EXPECT_EQ(back[1], 4u);
  // Channels are numbered from 1, so on a device with eight outputs 8 is the last valid number and
  // a pair containing 9 is refused.
  const std::uint32_t outOfRange[2] = {1, 9};
  EXPECT_NE(setPropertyData(dev, address(kPropPreferredStereoChannels, kScopeOutput), 0, nullptr, 8, outOfRange), kNoError);

  const ObjectID noName = id("no-name");
  ASSERT_EQ(setPropertyData(kSystemObject, address(kPropDefaultOutputDevice), 0, nullptr, 4, &noName), kNoError);
  EXPECT_EQ(read<ObjectID>(kSystemObject, address(kPropDefaultOutputDevice)), noName);
  const ObjectID mic = id("mic-usb");  // no outputs: cannot be the default output
  EXPECT_NE(setPropertyData(kSystemObject, address(kPropDefaultOutputDevice), 0, nullptr, 4, &mic), kNoError);
}

TEST_F(PropertiesTest, ListenersArePostedToTheEventLoopNeverCalledInline) {
  QObject context;
  int calls = 0;
  ASSERT_EQ(addPropertyListener(kSystemObject, address(kPropDefaultOutputDevice), &context, [&] { ++calls; }), kNoError);
  const ObjectID noName = id("no-name");
  ASSERT_EQ(setPropertyData(kSystemObject, address(kPropDefaultOutputDevice), 0, nullptr, 4, &noName), kNoError);
  // The default has already changed at this point, but the notice is still waiting in the event
  // loop. A caller can therefore write a property without its own listener running inside the
  // call.
  EXPECT_EQ(calls, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);

  // Writing the value it already has changes nothing and posts nothing.
  ASSERT_EQ(setPropertyData(kSystemObject, address(kPropDefaultOutputDevice), 0, nullptr, 4, &noName), kNoError);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST_F(PropertiesTest, ListenerOfADestroyedContextIsNeverCalled) {
  int calls = 0;
  {
    QObject context;
    ASSERT_EQ(addPropertyListener(kSystemObject, address(kPropDevices), &context, [&] { ++calls; }), kNoError);
    // The change is posted while the context is alive, and the context dies at the closing brace,
    // before events are processed. The waiting notice has to be dropped.
    world->vanishDevice("no-name");
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST_F(PropertiesTest, VanishedDeviceLeavesTheListAndItsReadsFail) {
  QObject context;
  int calls = 0;
  ASSERT_EQ(addPropertyListener(kSystemObject, address(kPropDevices), &context, [&] { ++calls; }), kNoError);
  // The ID is taken while the device is still present, because it can no longer be looked up by
  // name once the device has vanished.
  const ObjectID dev = id("iface-8");
  world->vanishDevice("iface-8");
  EXPECT_EQ(ids(kSystemObject, kPropDevices).size(), 3u);
  EXPECT_EQ(readString(dev, address(kPropDeviceUID)), std::nullopt);
  // It was the default output: another output device takes its place.
  EXPECT_EQ(read<ObjectID>(kSystemObject, address(kPropDefaultOutputDevice)), id("no-name"));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST_F(PropertiesTest, InjectedStatusFailsTheNamedCallsOnly) {
  Rig::Fault fault;
  fault.kind = Rig::FaultKind::status;
  // The fault applies only where call, device and selector all match; the same property on another
  // device still reads normally.
  fault.call = "get";
  fault.device = "iface-8";
  fault.selector = kPropNominalSampleRate;
  fault.status = -4242;
  fault.count = 1;
  world->addFault(fault);
  double rate = 0;
  std::uint32_t size = sizeof rate;
  EXPECT_EQ(getPropertyData(id("iface-8"), address(kPropNominalSampleRate), 0, nullptr, size, &rate), -4242);
  EXPECT_EQ(read<double>(id("mic-usb"), address(kPropNominalSampleRate)), 48000.0);
  EXPECT_EQ(read<double>(id("iface-8"), address(kPropNominalSampleRate)), 48000.0);  // count 1: only once
}

TEST_F(PropertiesTest, ProcessesTranslateFromPIDs) {
  const std::int32_t pid = static_cast<std::int32_t>(::getpid());
  ObjectID process = 0;
  std::uint32_t size = sizeof process;
  // The process ID travels as the qualifier, the input that goes with the address, and the object
  // ID comes back as the data.
  ASSERT_EQ(getPropertyData(kSystemObject, address(kPropTranslatePIDToProcess), sizeof pid, &pid, size, &process), kNoError);
  EXPECT_EQ(process, world->ownProcess());
  EXPECT_EQ(read<std::int32_t>(process, address(kPropProcessPID)), pid);
  const std::int32_t nobody = 999999;
  // A process ID without a process is not an error: the call succeeds and overwrites the earlier
  // ID with kUnknownObject, so the value must be checked as well as the status.
  ASSERT_EQ(getPropertyData(kSystemObject, address(kPropTranslatePIDToProcess), sizeof nobody, &nobody, size, &process),
            kNoError);
  EXPECT_EQ(process, kUnknownObject);
}

TEST_F(PropertiesTest, SpatialPreferencesFillTheRecordAndFailWithoutThem) {
  auto fn = lookupSpatialPreferences();
  ASSERT_NE(fn, nullptr);
  // The checks read the maximum channel count at byte 8, the entry count at 12 and 4-byte entries
  // from 16 on, so 28 bytes hold three entries. Values are copied out with memcpy because a byte
  // array need not be aligned for 32-bit reads.
  std::byte record[28] = {};
  ASSERT_EQ(fn("iface-8", kSpatialContentAudiovisual, record), kNoError);
  std::uint32_t maxChannels = 0, count = 0, third = 0;
  std::memcpy(&maxChannels, record + 8, 4);
  std::memcpy(&count, record + 12, 4);
  std::memcpy(&third, record + 24, 4);
  EXPECT_EQ(maxChannels, 8u);
  EXPECT_EQ(count, 5u);  // the record has room for three of them
  EXPECT_EQ(third, 3u);
  EXPECT_NE(fn("mic-usb", kSpatialContentAudiovisual, record), kNoError);
}

}  // namespace
}  // namespace ambio::platform::hw::test
