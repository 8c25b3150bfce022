// How the layer reads a PipeWire graph: cards group their sink and source, lone nodes stand on
// their own, the application's own nodes never show, ids follow object serials.
#include <gtest/gtest.h>

#include "platform/hardware/pipewire/PipeWireDeviceTable.h"

namespace ambio::platform::hw::pipewire {
namespace {

using Kind = PipeWireRegistry::Kind;

// A registry filled by hand in place of a running daemon. Tests pick the object ids, as ports and
// links refer to them, while serials are handed out in order.
struct Graph {
  PipeWireRegistry registry;
  std::uint64_t serial = 100;

  std::uint32_t add(std::uint32_t id, Kind kind, std::map<std::string, std::string> props) {
    PipeWireRegistry::Global g;
    g.id = id;
    g.kind = kind;
    // Each object added gets a new serial, the first being 101, even when its id was used before.
    g.serial = ++serial;
    g.props = std::move(props);
    registry.add(std::move(g));
    return id;
  }
  // A monitor port carries what a sink plays, so it has the direction "out" although it belongs to
  // an output device.
  void port(std::uint32_t id, std::uint32_t node, const std::string& direction, int index, const std::string& channel,
            bool monitor = false) {
    add(id, Kind::port,
        {{"node.id", std::to_string(node)}, {"port.direction", direction}, {"port.id", std::to_string(index)},
         {"audio.channel", channel}, {"port.monitor", monitor ? "true" : "false"},
         {"port.name", (monitor ? "monitor_" : direction == "in" ? "playback_" : "capture_") + channel}});
  }
};

TEST(PipeWireDeviceTableTest, ReadsCardsLoneNodesAndDefaults) {
  Graph g;
  g.add(10, Kind::device, {{"device.name", "alsa_card.usb-Studio"}, {"device.description", "Studio 1612"},
                           {"device.bus", "usb"}});
  // The node has a description of its own, "Studio 1612 Pro", but belongs to device 10, and the
  // card's "Studio 1612" is the name expected below.
  g.add(20, Kind::node, {{"node.name", "alsa_output.usb-Studio.pro-output-0"}, {"media.class", "Audio/Sink"},
                         {"device.id", "10"}, {"node.description", "Studio 1612 Pro"}});
  // The ports are added in reverse: id 200 has index 3 and id 203 has index 0. Sorting by index
  // therefore gives 203, 202, 201, 200, which sorting by id would not.
  for (int c = 0; c < 4; ++c) g.port(200 + c, 20, "in", 3 - c, "AUX" + std::to_string(3 - c));
  // Were this monitor port counted as a capture channel, the card would show three inputs instead
  // of two.
  g.port(210, 20, "out", 0, "AUX0", true);
  g.add(21, Kind::node, {{"node.name", "alsa_input.usb-Studio.pro-input-0"}, {"media.class", "Audio/Source"},
                         {"device.id", "10"}});
  g.port(220, 21, "out", 0, "AUX0");
  g.port(221, 21, "out", 1, "AUX1");
  // No device.id here, so this node stands alone and its node name serves as its uid.
  g.add(30, Kind::node, {{"node.name", "mic"}, {"media.class", "Audio/Source/Virtual"}, {"node.description", "Mic"}});
  g.port(300, 30, "in", 0, "MONO");
  g.port(301, 30, "out", 0, "MONO", true);
  g.add(40, Kind::node, {{"node.name", "tessaro-ambio.capture.5"}, {"media.class", "Audio/Sink"}});
  // A stream is no device. It leads to a process instead: node 41 names client 50, whose process
  // id is 4242.
  g.add(41, Kind::node, {{"node.name", "pw-play"}, {"media.class", "Stream/Output/Audio"}, {"client.id", "50"}});
  g.add(50, Kind::client, {{"application.process.id", "4242"}, {"application.name", "pw-play"}});
  g.add(51, Kind::client, {{"application.process.id", "777"}});  // this process: shown once, as itself
  // Joins the stream to the capture sink, which is how the process is found to be playing there.
  g.add(60, Kind::link, {{"link.output.node", "41"}, {"link.input.node", "40"}});

  PipeWireDeviceTable table(777);
  // One default is built with the helper and the other is written out as JSON, so the table is
  // also tested on text the helper did not make.
  const auto snap = table.build(g.registry, {{"default.audio.sink", metadataValueNaming("alsa_output.usb-Studio.pro-output-0")},
                                             {"default.audio.source", "{\"name\":\"mic\"}"}});
  ASSERT_EQ(snap.devices.size(), 2u) << "the card's two nodes are one device; the capture sink is none";
  const auto& card = snap.devices[0];
  EXPECT_EQ(card.uid, "alsa_card.usb-Studio");
  EXPECT_EQ(card.name, "Studio 1612");
  EXPECT_EQ(card.transport, kTransportUSB);
  EXPECT_EQ(card.outputChannels, 4);
  EXPECT_EQ(card.inputChannels, 2);
  EXPECT_EQ(card.sinkPorts, (std::vector<std::uint32_t>{203, 202, 201, 200})) << "in port order, monitors apart";
  EXPECT_EQ(card.positions, (std::vector<std::string>{"AUX0", "AUX1", "AUX2", "AUX3"}));
  const auto& mic = snap.devices[1];
  EXPECT_EQ(mic.uid, "mic");
  EXPECT_EQ(mic.transport, kTransportVirtual);
  EXPECT_EQ(mic.outputChannels, 0) << "a virtual source's input port is not an output";
  EXPECT_EQ(mic.inputChannels, 1) << "its monitor port is its capture";
  // The default names the sink node, while the device's uid is the card's name. The lookup has to
  // go from node to card and return the very entry in the list.
  EXPECT_EQ(snap.deviceWithNodeName(snap.defaultSink), &card);
  EXPECT_EQ(snap.defaultSource, "mic");

  ASSERT_EQ(snap.processes.size(), 2u);
  // This process comes first even though its client was added last, and it appears once, not a
  // second time through client 51.
  EXPECT_EQ(snap.processes[0].id, table.ownProcess());
  EXPECT_EQ(snap.processes[0].pid, 777);
  EXPECT_EQ(snap.processes[1].pid, 4242);
  // The capture sink is missing from the devices but is still named as a target, so a caller can
  // see who plays into it.
  EXPECT_EQ(snap.processes[1].playingTo, (std::vector<std::string>{"tessaro-ambio.capture.5"}));
}

// A profile with two outputs: the card keeps one sink (the first by name, whichever appeared
// first) with its source; the other output is a device of its own, so it can be chosen and be
// the default.
TEST(PipeWireDeviceTableTest, ACardsFurtherSinkIsADeviceOfItsOwn) {
  Graph g;
  g.add(10, Kind::device, {{"device.name", "alsa_card.pci-HDA"}, {"device.description", "HDA"}, {"device.bus", "pci"}});
  // Added before the analog sink on purpose. "analog" sorts before "hdmi", so the card must still
  // take the analog one.
  g.add(20, Kind::node, {{"node.name", "alsa_output.pci-HDA.hdmi-stereo-extra1"}, {"media.class", "Audio/Sink"},
                         {"device.id", "10"}, {"node.description", "HDMI 2"}});
  g.port(200, 20, "in", 0, "FL");
  g.port(201, 20, "in", 1, "FR");
  g.add(21, Kind::node, {{"node.name", "alsa_output.pci-HDA.analog-surround-71"}, {"media.class", "Audio/Sink"},
                         {"device.id", "10"}});
  for (int c = 0; c < 8; ++c) g.port(210 + c, 21, "in", c, "AUX" + std::to_string(c));
  g.add(22, Kind::node, {{"node.name", "alsa_input.pci-HDA.analog-stereo"}, {"media.class", "Audio/Source"},
                         {"device.id", "10"}});
  g.port(220, 22, "out", 0, "FL");
  g.port(221, 22, "out", 1, "FR");

  PipeWireDeviceTable table(1);
  const auto snap = table.build(g.registry, {{"default.audio.sink", metadataValueNaming("alsa_output.pci-HDA.hdmi-stereo-extra1")}});
  ASSERT_EQ(snap.devices.size(), 2u);
  // The card keeps its own uid and pairs the eight-channel analog sink with the stereo source.
  const auto* card = snap.deviceByUID("alsa_card.pci-HDA");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->sinkName, "alsa_output.pci-HDA.analog-surround-71");
  EXPECT_EQ(card->outputChannels, 8);
  EXPECT_EQ(card->inputChannels, 2);
  // The further sink goes by its node name, as the card's uid is already taken, and is called by
  // the node's own description.
  const auto* hdmi = snap.deviceByUID("alsa_output.pci-HDA.hdmi-stereo-extra1");
  ASSERT_NE(hdmi, nullptr);
  EXPECT_EQ(hdmi->name, "HDMI 2");
  // The node itself states no bus; the PCI transport comes from the card it belongs to.
  EXPECT_EQ(hdmi->transport, kTransportPCI);
  EXPECT_EQ(hdmi->outputChannels, 2);
  // The card's source is not shared out again, so its two capture channels are not listed twice.
  EXPECT_EQ(hdmi->inputChannels, 0);
  EXPECT_EQ(snap.deviceWithNodeName(snap.defaultSink), hdmi);
}

TEST(PipeWireDeviceTableTest, IdsFollowSerialsAndAreNeverReused) {
  Graph g;
  // There are no ports yet, so the channel count has to come from the node's audio.channels
  // property.
  g.add(30, Kind::node, {{"node.name", "sink"}, {"media.class", "Audio/Sink"}, {"audio.channels", "2"}});
  PipeWireDeviceTable table(1);
  // The same table is used for every build in this test, as it has to remember which id it gave to
  // which object.
  const ObjectID first = table.build(g.registry, {}).devices.at(0).id;
  EXPECT_EQ(table.build(g.registry, {}).devices.at(0).id, first) << "stable while it lives";
  EXPECT_EQ(table.build(g.registry, {}).devices.at(0).outputChannels, 2) << "before its ports show";
  g.registry.remove(30);
  // Same object id and same name, but the serial goes from 101 to 102. A caller holding the old
  // device id must not reach the new device by it.
  g.add(30, Kind::node, {{"node.name", "sink"}, {"media.class", "Audio/Sink"}});  // the id reused, a new serial
  EXPECT_NE(table.build(g.registry, {}).devices.at(0).id, first);
}

TEST(PipeWireDeviceTableTest, MetadataValuesNameNodes) {
  EXPECT_EQ(nameInMetadataValue("{\"name\":\"alsa_output.pci\"}"), "alsa_output.pci");
  // Text that cannot be read gives an empty name, not an error.
  EXPECT_EQ(nameInMetadataValue("not json"), "");
  // The quotes inside the name must be escaped on writing and restored on reading, or the name
  // would end at the first one.
  EXPECT_EQ(nameInMetadataValue(metadataValueNaming("a \"quoted\" name")), "a \"quoted\" name");
}

}  // namespace
}  // namespace ambio::platform::hw::pipewire
