// The devices, defaults and properties the PipeWire backend shows of the test daemon.
#include <QObject>
#include <QTemporaryDir>
#include <algorithm>

#include "audio/devices/AudioDevice.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"

namespace ambio::test {
namespace {

TEST_F(PipeWireTest, ListsTheInterfaceTheSystemOutputAndTheMicrophone) {
  // `uid` is the node's name in the daemon and `name` its description; a count of 0 means the
  // device has no channels in that direction.
  struct Case {
    std::string uid, name;
    int outputs, inputs;
  };
  const Case cases[] = {
      {"virtual-interface-714", "Virtual 7.1.4 interface", 12, 0},
      {"system-output", "System output (stereo)", 2, 0},
      {"virtual-microphone", "Virtual microphone", 0, 1},
  };
  const auto ids = HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropDevices));
  // The exact count catches a device listed in excess, which the search for each expected one
  // below would miss.
  EXPECT_EQ(ids.size(), 3u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    const hw::ObjectID id = device(c.uid);
    // `device` gives 0 for a name that is not listed, so nothing after this would be worth
    // checking.
    ASSERT_NE(id, 0u);
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
    const AudioDevice d = AudioDevice::load(id);
    EXPECT_EQ(d.uid.toStdString(), c.uid);
    EXPECT_EQ(d.name.toStdString(), c.name);
    EXPECT_EQ(d.outputChannels, c.outputs);
    EXPECT_EQ(d.inputChannels, c.inputs);
    EXPECT_EQ(d.transport, hw::kTransportVirtual);
    // PipeWire has no channel names: the layer's numbered names apply.
    if (c.outputs > 0) {
      // The guard keeps `back()` off an empty list, as the microphone has no outputs. The last
      // name also shows that numbering starts at 1: twelve outputs end in "Salida 12".
      EXPECT_EQ(d.channelNames.back().toStdString(), "Salida " + std::to_string(c.outputs));
    }
    double rate = 0;
    std::uint32_t size = sizeof rate;
    ASSERT_EQ(hw::getPropertyData(id, HAL::address(hw::kPropNominalSampleRate), 0, nullptr, size, &rate), hw::kNoError);
    EXPECT_EQ(rate, 48000.0);
  }
}

TEST_F(PipeWireTest, DefaultsAreTheDaemonsAndFollowItsChanges) {
  EXPECT_EQ(defaultOutput(), device("system-output"));
  EXPECT_EQ(defaultInput(), device("virtual-microphone"));

  // Declared before `context` so that it is destroyed after it: the listener writes to this
  // variable by reference for as long as `context` lives.
  int heard = 0;
  QObject context;  // a change posted after this test has ended is not delivered
  hw::addPropertyListener(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), &context, [&] { ++heard; });
  const hw::ObjectID interface = device("virtual-interface-714");
  ASSERT_EQ(hw::setPropertyData(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), 0, nullptr,
                                sizeof interface, &interface),
            hw::kNoError);
  // The write returns before its effect is seen, so the new default and the notification are
  // awaited together. The daemon's own record is then checked apart from the layer's view.
  EXPECT_TRUE(eventually([&] { return defaultOutput() == interface && heard > 0; }));
  EXPECT_TRUE(eventually([&] { return daemonDefaultSink() == "virtual-interface-714"; })) << daemonDefaultSink();

  const hw::ObjectID microphone = device("virtual-microphone");
  // A device without outputs cannot be the default output: the write is refused with an error.
  EXPECT_EQ(hw::setPropertyData(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), 0, nullptr,
                                sizeof microphone, &microphone),
            hw::kBadObjectError);

  const hw::ObjectID system = device("system-output");  // as it was, for the tests that follow
  hw::setPropertyData(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), 0, nullptr, sizeof system, &system);
  // Waits for the restored default to arrive, so that the change is not still under way when the
  // test ends.
  EXPECT_TRUE(eventually([&] { return defaultOutput() == system; }));
}

TEST_F(PipeWireTest, ObjectIdsStayWhileTheDeviceLivesAndAreNeverReused) {
  const hw::ObjectID interface = device("virtual-interface-714");
  // A sink that comes and goes, twice, under the same name: a fresh id each time.
  auto load = [] {
    // `pactl` prints the index of the module it loaded, which unloading needs. Its errors are
    // discarded, so a failed load shows as an empty string.
    return runOutput("pactl load-module module-null-sink sink_name=extra-sink channels=2 2>/dev/null");
  };
  std::vector<hw::ObjectID> seen;
  for (int round = 0; round < 2; ++round) {
    const std::string module = load();
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(eventually([&] { return device("extra-sink") != 0; }));
    seen.push_back(device("extra-sink"));
    runOutput("pactl unload-module " + module);
    // The old sink must be gone before the next round loads one of the same name, or the lookup
    // there could find the old id and the comparison would prove nothing.
    ASSERT_TRUE(eventually([&] { return device("extra-sink") == 0; }));
  }
  EXPECT_NE(seen[0], seen[1]);
  // Other devices coming and going leave this one's id alone.
  EXPECT_EQ(device("virtual-interface-714"), interface);
}

TEST_F(PipeWireTest, LayoutAndStereoPairRoundTripThroughTheStateFile) {
  const hw::ObjectID interface = device("virtual-interface-714");
  // Not the usual {1, 2}, so reading it back proves that it was stored.
  std::array<std::uint32_t, 2> pair{3, 4};
  ASSERT_EQ(hw::setPropertyData(interface, HAL::address(hw::kPropPreferredStereoChannels, hw::kScopeOutput), 0,
                                nullptr, 8, pair.data()),
            hw::kNoError);
  // The layout is a header followed by one description per channel, so its size depends on the
  // count. The vector starts zeroed, which leaves the fields not set below at zero.
  std::vector<std::byte> layout(hw::ChannelLayout::sizeFor(12));
  auto* l = reinterpret_cast<hw::ChannelLayout*>(layout.data());
  l->tag = hw::kLayoutTagUseChannelDescriptions;
  l->numberDescriptions = 12;
  // A different label on each channel, 1 to 12, so a list cut short or reversed would show at its
  // ends.
  for (std::uint32_t i = 0; i < 12; ++i) l->descriptions[i].label = i + 1;
  ASSERT_EQ(hw::setPropertyData(interface, HAL::address(hw::kPropPreferredChannelLayout, hw::kScopeOutput), 0,
                                nullptr, static_cast<std::uint32_t>(layout.size()), layout.data()),
            hw::kNoError);

  // A new connection (as after a restart) reads back what was written.
  ASSERT_TRUE(reconnect());
  // Looked up by name again, because the id from before belongs to the previous connection.
  const hw::ObjectID again = device("virtual-interface-714");
  EXPECT_EQ(HAL::stereoPair(again), pair);
  const auto labels = HAL::outputLayoutLabels(again);
  ASSERT_EQ(labels.size(), 12u);
  EXPECT_EQ(labels.front(), 1u);
  EXPECT_EQ(labels.back(), 12u);
  // A device nothing was written to has the usual first pair.
  EXPECT_EQ(HAL::stereoPair(device("system-output")), (std::array<std::uint32_t, 2>{1, 2}));
}

TEST_F(PipeWireTest, ThisProcessIsKnownByItsPid) {
  const auto pid = static_cast<std::int32_t>(::getpid());
  hw::ObjectID self = 0;
  std::uint32_t size = sizeof self;
  // The pid travels as the qualifier, the input of the query, and the object id comes back as the
  // value.
  ASSERT_EQ(hw::getPropertyData(hw::kSystemObject, HAL::address(hw::kPropTranslatePIDToProcess), sizeof pid, &pid,
                                size, &self),
            hw::kNoError);
  EXPECT_NE(self, 0u);
  const auto processes = HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropProcessObjectList));
  // The translated id must also be one that the process list gives, so both ways of finding a
  // process agree.
  EXPECT_NE(std::find(processes.begin(), processes.end(), self), processes.end());
}

}  // namespace
}  // namespace ambio::test
