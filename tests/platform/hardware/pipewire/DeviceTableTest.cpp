// How the layer reads a PipeWire graph: cards group their sink and source, lone nodes stand on
// their own, the application's own nodes never show, ids follow object serials.
#include <gtest/gtest.h>

#include "platform/hardware/pipewire/PipeWireDeviceTable.h"

namespace ambio::platform::hw::pipewire {
namespace {

using Kind = PipeWireRegistry::Kind;

// A graph as the registry mirrors it. A node's info counts the ports added to it here, unless a
// test says the node expects more.
struct Graph {
  PipeWireRegistry registry;
  std::uint64_t serial = 100;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> counts;  // node → its info's in, out

  // A session manager, there before everything a test adds unless the test adds it itself.
  explicit Graph(bool withSessionManager = true) {
    if (withSessionManager) sessionManager(1, 2);
  }

  void sessionManager(std::uint32_t client, std::uint32_t metadata) {
    add(client, Kind::client, {{"application.name", "WirePlumber"}});
    add(metadata, Kind::metadata, {{"metadata.name", "default"}, {"client.id", std::to_string(client)}});
  }

  std::uint32_t add(std::uint32_t id, Kind kind, std::map<std::string, std::string> props) {
    PipeWireRegistry::Global g;
    g.id = id;
    g.kind = kind;
    g.serial = ++serial;
    g.props = std::move(props);
    registry.add(std::move(g));
    if (kind == Kind::node) expect(id, 0, 0);
    return id;
  }
  void port(std::uint32_t id, std::uint32_t node, const std::string& direction, int index, const std::string& channel,
            bool monitor = false) {
    add(id, Kind::port,
        {{"node.id", std::to_string(node)}, {"port.direction", direction}, {"port.id", std::to_string(index)},
         {"audio.channel", channel}, {"port.monitor", monitor ? "true" : "false"},
         {"port.name", (monitor ? "monitor_" : direction == "in" ? "playback_" : "capture_") + channel}});
    auto [in, out] = counts[node];
    expect(node, in + (direction == "in"), out + (direction != "in"));
  }
  void expect(std::uint32_t node, std::uint32_t in, std::uint32_t out) {
    counts[node] = {in, out};
    registry.setPortCounts(node, in, out);
  }
};

TEST(PipeWireDeviceTableTest, ReadsCardsLoneNodesAndDefaults) {
  Graph g;
  g.add(10, Kind::device, {{"device.name", "alsa_card.usb-Studio"}, {"device.description", "Studio 1612"},
                           {"device.bus", "usb"}});
  g.add(20, Kind::node, {{"node.name", "alsa_output.usb-Studio.pro-output-0"}, {"media.class", "Audio/Sink"},
                         {"device.id", "10"}, {"node.description", "Studio 1612 Pro"}});
  for (int c = 0; c < 4; ++c) g.port(200 + c, 20, "in", 3 - c, "AUX" + std::to_string(3 - c));
  g.port(210, 20, "out", 0, "AUX0", true);
  g.add(21, Kind::node, {{"node.name", "alsa_input.usb-Studio.pro-input-0"}, {"media.class", "Audio/Source"},
                         {"device.id", "10"}});
  g.port(220, 21, "out", 0, "AUX0");
  g.port(221, 21, "out", 1, "AUX1");
  g.add(30, Kind::node, {{"node.name", "mic"}, {"media.class", "Audio/Source/Virtual"}, {"node.description", "Mic"}});
  g.port(300, 30, "in", 0, "MONO");
  g.port(301, 30, "out", 0, "MONO", true);
  g.add(40, Kind::node, {{"node.name", "tessaro-ambio.capture.5"}, {"media.class", "Audio/Sink"}});
  g.add(41, Kind::node, {{"node.name", "pw-play"}, {"media.class", "Stream/Output/Audio"}, {"client.id", "50"}});
  g.add(50, Kind::client, {{"application.process.id", "4242"}, {"application.name", "pw-play"}});
  g.add(51, Kind::client, {{"application.process.id", "777"}});  // this process: shown once, as itself
  g.add(60, Kind::link, {{"link.output.node", "41"}, {"link.input.node", "40"}});

  PipeWireDeviceTable table(777);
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
  EXPECT_EQ(snap.deviceWithNodeName(snap.defaultSink), &card);
  EXPECT_EQ(snap.defaultSource, "mic");

  ASSERT_EQ(snap.processes.size(), 2u);
  EXPECT_EQ(snap.processes[0].id, table.ownProcess());
  EXPECT_EQ(snap.processes[0].pid, 777);
  EXPECT_EQ(snap.processes[1].pid, 4242);
  EXPECT_EQ(snap.processes[1].playingTo, (std::vector<std::string>{"tessaro-ambio.capture.5"}));
}

// A profile with two outputs: the card keeps one sink (the first by name, whichever appeared
// first) with its source; the other output is a device of its own, so it can be chosen and be
// the default.
TEST(PipeWireDeviceTableTest, ACardsFurtherSinkIsADeviceOfItsOwn) {
  Graph g;
  g.add(10, Kind::device, {{"device.name", "alsa_card.pci-HDA"}, {"device.description", "HDA"}, {"device.bus", "pci"}});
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
  const auto* card = snap.deviceByUID("alsa_card.pci-HDA");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->sinkName, "alsa_output.pci-HDA.analog-surround-71");
  EXPECT_EQ(card->outputChannels, 8);
  EXPECT_EQ(card->inputChannels, 2);
  const auto* hdmi = snap.deviceByUID("alsa_output.pci-HDA.hdmi-stereo-extra1");
  ASSERT_NE(hdmi, nullptr);
  EXPECT_EQ(hdmi->name, "HDMI 2");
  EXPECT_EQ(hdmi->transport, kTransportPCI);
  EXPECT_EQ(hdmi->outputChannels, 2);
  EXPECT_EQ(hdmi->inputChannels, 0);
  EXPECT_EQ(snap.deviceWithNodeName(snap.defaultSink), hdmi);
}

TEST(PipeWireDeviceTableTest, IdsFollowSerialsAndAreNeverReused) {
  Graph g;
  auto sink = [&] {
    g.add(30, Kind::node, {{"node.name", "sink"}, {"media.class", "Audio/Sink"}});
    g.port(300, 30, "in", 0, "FL");
    g.port(301, 30, "in", 1, "FR");
  };
  sink();
  PipeWireDeviceTable table(1);
  const ObjectID first = table.build(g.registry, {}).devices.at(0).id;
  EXPECT_EQ(table.build(g.registry, {}).devices.at(0).id, first) << "stable while it lives";
  for (std::uint32_t id : {30u, 300u, 301u}) g.registry.remove(id);
  sink();  // the ids reused, new serials
  const ObjectID second = table.build(g.registry, {}).devices.at(0).id;
  EXPECT_NE(second, first);
  // A server started again counts serials from where the first one did.
  table.newServer();
  g.serial = 100;
  for (std::uint32_t id : {30u, 300u, 301u}) g.registry.remove(id);
  sink();
  const ObjectID third = table.build(g.registry, {}).devices.at(0).id;
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
}

// A server started again shows its devices before the session manager has taken them on; used
// then, a device is never taken on (the session manager waits for ports a linked node does not
// make again). A device counts once the session manager has made its ports.
TEST(PipeWireDeviceTableTest, ADeviceWaitsForTheSessionManagerToConfigureIt) {
  Graph g(false);
  auto ports = [&](std::uint32_t first) {
    for (std::uint32_t c = 0; c < 2; ++c)
      g.add(first + c, Kind::port, {{"node.id", "10"}, {"port.direction", "in"}, {"port.id", std::to_string(c)}});
  };
  g.add(10, Kind::node, {{"node.name", "interface"}, {"media.class", "Audio/Sink"}});
  ports(100);
  g.expect(10, 2, 0);
  PipeWireDeviceTable table(1);
  EXPECT_TRUE(table.build(g.registry, {}).devices.empty()) << "no session manager yet";
  g.sessionManager(20, 21);
  EXPECT_TRUE(table.build(g.registry, {}).devices.empty()) << "its ports are older than the session manager";
  g.registry.remove(100);
  g.registry.remove(101);
  ports(102);  // made again by the session manager
  EXPECT_EQ(table.build(g.registry, {}).devices.size(), 1u);
}

// A sink plugged in shows its node first; the session manager gives it its ports afterwards, one
// by one. Listed before they are all there, it would show too few channels and no change would
// tell anyone when the rest came.
TEST(PipeWireDeviceTableTest, ADeviceIsListedOnceEveryPortHasArrived) {
  Graph g;
  g.add(30, Kind::node, {{"node.name", "usb-interface"}, {"media.class", "Audio/Sink"}});
  PipeWireDeviceTable table(1);
  struct Step {
    const char* what;
    std::uint32_t expectedIn, expectedOut;  // what the node's info counts
    int portsAdded;                         // playback ports then monitors, 6 of each in all
    bool listed;
  };
  const Step steps[] = {
      {"the node alone, its info not yet read", 0, 0, 0, false},
      {"its info counts six ports each way, none here yet", 6, 6, 0, false},
      {"three playback ports here", 6, 6, 3, false},
      {"every playback port, no monitor", 6, 6, 6, false},
      {"every port", 6, 6, 12, true},
  };
  int added = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    for (; added < step.portsAdded; ++added) {
      const bool monitor = added >= 6;
      const int c = added % 6;
      g.add(static_cast<std::uint32_t>(300 + added), Kind::port,
            {{"node.id", "30"}, {"port.direction", monitor ? "out" : "in"}, {"port.id", std::to_string(c)},
             {"audio.channel", "AUX" + std::to_string(c)}, {"port.monitor", monitor ? "true" : "false"}});
    }
    if (step.expectedIn + step.expectedOut > 0) g.expect(30, step.expectedIn, step.expectedOut);
    else {  // no info read yet
      PipeWireRegistry::Global fresh = *g.registry.find(30);
      fresh.inputPorts.reset();
      fresh.outputPorts.reset();
      g.registry.add(std::move(fresh));
    }
    const auto snap = table.build(g.registry, {});
    EXPECT_EQ(snap.devices.size(), step.listed ? 1u : 0u);
    if (step.listed) {
      EXPECT_EQ(snap.devices.at(0).outputChannels, 6);
    }
  }
}

TEST(PipeWireDeviceTableTest, MetadataValuesNameNodes) {
  EXPECT_EQ(nameInMetadataValue("{\"name\":\"alsa_output.pci\"}"), "alsa_output.pci");
  EXPECT_EQ(nameInMetadataValue("not json"), "");
  EXPECT_EQ(nameInMetadataValue(metadataValueNaming("a \"quoted\" name")), "a \"quoted\" name");
}

}  // namespace
}  // namespace ambio::platform::hw::pipewire
