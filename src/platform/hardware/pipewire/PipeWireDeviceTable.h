#pragma once
// What the layer shows of a PipeWire graph: audio devices, programs (processes) and the default
// devices, built from the registry mirror as plain data. Object ids are handed out per
// object.serial (node ids are reused within seconds; serials never are), so a device keeps its
// id while it exists and a new one never takes an old one's id.
//
// A device is a PipeWire Device's sink and source nodes together (a sound card), or one node on
// its own (a virtual sink or source, or a card's further sink or source when its profile has
// several: the card keeps the first of each by node name). The backend's own nodes (names
// starting with kOwnNodePrefix) are never devices. A node counts once the session manager has
// configured its ports and all of them are there (the node's info counts them).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/hardware/HardwareTypes.h"
#include "platform/hardware/pipewire/PipeWireRegistry.h"

namespace ambio::platform::hw::pipewire {

inline constexpr const char* kOwnNodePrefix = "tessaro-ambio.";

// Whether a node is an audio sink or source that may make a device (the backend's own never do).
bool isDeviceNode(const PipeWireRegistry::Global& node);
// Whether a node is one of the backend's own capture sinks (a tap's).
bool isOwnCaptureSink(const PipeWireRegistry::Global& node);
// A program's audio output stream (not one of the application's own nodes).
bool isProgramStream(const PipeWireRegistry::Global& node);

struct DeviceEntry {
  ObjectID id = 0;
  ObjectID outputStream = 0;
  ObjectID inputStream = 0;
  std::string uid;        // the device's device.name, or the lone node's node.name
  std::string name;       // its description
  std::uint32_t transport = kTransportVirtual;
  std::uint32_t sinkNode = 0;     // global ids; 0 when absent
  std::uint32_t sourceNode = 0;
  std::string sinkName, sourceName;        // node.name of each
  std::vector<std::uint32_t> sinkPorts;    // playback ports, in channel order
  std::vector<std::uint32_t> sourcePorts;  // capture ports, in channel order
  std::vector<std::string> positions;      // the sink's channel positions ("FL", …), may be empty
  int outputChannels = 0;
  int inputChannels = 0;
  std::string group;                       // the sink's node.group, if any
};

struct ProcessEntry {
  ObjectID id = 0;
  std::int32_t pid = 0;
  std::string name;
  std::string bundleID;
  std::uint32_t client = 0;               // global id; 0 for this process when it has none
  std::vector<std::string> playingTo;     // node.name of the nodes its output streams feed
  bool recording = false;
};

struct GraphSnapshot {
  std::vector<DeviceEntry> devices;       // in 'dev#' order
  std::vector<ProcessEntry> processes;
  std::string defaultSink, defaultSource; // node.name values from the "default" metadata

  const DeviceEntry* device(ObjectID id) const;
  const DeviceEntry* deviceByUID(const std::string& uid) const;
  const DeviceEntry* deviceWithNode(std::uint32_t node) const;
  const DeviceEntry* deviceWithNodeName(const std::string& name) const;
  const ProcessEntry* process(ObjectID id) const;
};

// The node name inside a "default" metadata value ({"name":"…"}); empty when there is none.
std::string nameInMetadataValue(const std::string& json);
// The metadata value naming a node.
std::string metadataValueNaming(const std::string& nodeName);

class PipeWireDeviceTable {
 public:
  explicit PipeWireDeviceTable(std::int32_t ownPid);

  // The graph as the layer shows it; `metadata` holds the "default" metadata's keys.
  GraphSnapshot build(const PipeWireRegistry& registry, const std::map<std::string, std::string>& metadata);

  // The id for a key (allocated on first use, never reused for another key).
  ObjectID idFor(const std::string& key);
  ObjectID ownProcess() const { return ownProcess_; }
  // The server went away: another one (or the same, started again) counts serials from the start,
  // so its objects get ids of their own.
  void newServer() { ++server_; }

 private:
  std::string serverKey(const std::string& key) const;

  std::int32_t ownPid_;
  int server_ = 0;
  std::map<std::string, ObjectID> ids_;
  ObjectID next_ = 32;
  ObjectID ownProcess_ = 0;
};

}  // namespace ambio::platform::hw::pipewire
