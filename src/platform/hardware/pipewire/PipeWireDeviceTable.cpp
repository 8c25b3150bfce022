#include "platform/hardware/pipewire/PipeWireDeviceTable.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/keys.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <optional>
#include <sstream>

namespace ambio::platform::hw::pipewire {

namespace {

using Global = PipeWireRegistry::Global;

bool isOwn(const Global& node) { return node.prop(PW_KEY_NODE_NAME).rfind(kOwnNodePrefix, 0) == 0; }

bool isSink(const std::string& mediaClass) { return mediaClass == "Audio/Sink" || mediaClass == "Audio/Duplex"; }
bool isSource(const std::string& mediaClass) {
  return mediaClass == "Audio/Source" || mediaClass == "Audio/Source/Virtual" || mediaClass == "Audio/Duplex";
}

std::uint32_t transportOf(const std::string& bus, bool virtualNode) {
  if (bus == "usb") return kTransportUSB;
  if (bus == "pci") return kTransportPCI;
  if (bus == "bluetooth") return kTransportBluetooth;
  if (bus == "firewire" || bus == "thunderbolt") return kTransportThunderbolt;
  if (bus == "hdmi") return kTransportHDMI;
  return virtualNode ? kTransportVirtual : kTransportBuiltIn;
}

std::vector<std::string> positionsOf(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == '[' || c == ']') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) out.push_back(item);
  return out;
}

std::vector<std::uint32_t> idsOf(const std::vector<const Global*>& globals) {
  std::vector<std::uint32_t> ids;
  for (const auto* g : globals) ids.push_back(g->id);
  return ids;
}

// When the session manager came: the serial of the client that made the newest "default"
// metadata (of the metadata itself when no client made it). None while there is no such metadata.
std::optional<std::uint64_t> sessionManagerSince(const PipeWireRegistry& registry) {
  const Global* newest = nullptr;
  for (const Global* m : registry.ofKind(PipeWireRegistry::Kind::metadata))
    if (m->prop(PW_KEY_METADATA_NAME) == "default") newest = m;
  if (!newest) return std::nullopt;
  const auto clientId = newest->idProp(PW_KEY_CLIENT_ID);
  const Global* client = clientId ? registry.find(*clientId) : nullptr;
  return client && client->kind == PipeWireRegistry::Kind::client ? client->serial : newest->serial;
}

// Whether the session manager has configured the node's ports: it makes them, or makes them
// again, when it takes a node on. A device used before that keeps the session manager from ever
// taking it on (WirePlumber 0.4 waits for ports that a linked node does not remake), which is
// what happens when the application links a device the moment a restarted server shows it.
bool configuredBySessionManager(const PipeWireRegistry::NodePorts& ports, std::optional<std::uint64_t> since) {
  return since && ports.oldestSerial >= *since;
}

// For each card, the sink and the source that make one device with it: of several, the first by
// node name, so the pairing does not change with the order the nodes appear in.
std::map<std::uint32_t, std::pair<std::string, std::string>> cardSinkAndSource(const PipeWireRegistry& registry) {
  std::map<std::uint32_t, std::pair<std::string, std::string>> chosen;
  for (const Global* node : registry.ofKind(PipeWireRegistry::Kind::node)) {
    const std::string mediaClass = node->prop(PW_KEY_MEDIA_CLASS);
    const auto cardId = node->idProp(PW_KEY_DEVICE_ID);
    if (!cardId || !registry.find(*cardId) || isOwn(*node)) continue;
    const std::string name = node->prop(PW_KEY_NODE_NAME);
    auto& [sinkName, sourceName] = chosen[*cardId];
    if (isSink(mediaClass) && (sinkName.empty() || name < sinkName)) sinkName = name;
    if (isSource(mediaClass) && (sourceName.empty() || name < sourceName)) sourceName = name;
  }
  return chosen;
}

}  // namespace

bool isDeviceNode(const Global& node) {
  const std::string mediaClass = node.prop(PW_KEY_MEDIA_CLASS);
  return (isSink(mediaClass) || isSource(mediaClass)) && !isOwn(node);
}

bool isOwnCaptureSink(const Global& node) {
  return node.prop(PW_KEY_NODE_NAME).rfind(std::string(kOwnNodePrefix) + "capture", 0) == 0;
}

bool isProgramStream(const Global& node) {
  return node.prop(PW_KEY_MEDIA_CLASS).rfind("Stream/Output/Audio", 0) == 0 &&
         node.prop(PW_KEY_NODE_NAME).rfind(kOwnNodePrefix, 0) != 0;
}

const DeviceEntry* GraphSnapshot::device(ObjectID id) const {
  for (const auto& d : devices)
    if (d.id == id) return &d;
  return nullptr;
}

const DeviceEntry* GraphSnapshot::deviceByUID(const std::string& uid) const {
  for (const auto& d : devices)
    if (d.uid == uid) return &d;
  return nullptr;
}

const DeviceEntry* GraphSnapshot::deviceWithNode(std::uint32_t node) const {
  for (const auto& d : devices)
    if (node != 0 && (d.sinkNode == node || d.sourceNode == node)) return &d;
  return nullptr;
}

const DeviceEntry* GraphSnapshot::deviceWithNodeName(const std::string& name) const {
  for (const auto& d : devices)
    if (!name.empty() && (d.sinkName == name || d.sourceName == name)) return &d;
  return nullptr;
}

const ProcessEntry* GraphSnapshot::process(ObjectID id) const {
  for (const auto& p : processes)
    if (p.id == id) return &p;
  return nullptr;
}

std::string nameInMetadataValue(const std::string& json) {
  const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
  return doc.isObject() ? doc.object().value("name").toString().toStdString() : std::string();
}

std::string metadataValueNaming(const std::string& nodeName) {
  return QJsonDocument(QJsonObject{{"name", QString::fromStdString(nodeName)}})
      .toJson(QJsonDocument::Compact)
      .toStdString();
}

PipeWireDeviceTable::PipeWireDeviceTable(std::int32_t ownPid) : ownPid_(ownPid) { ownProcess_ = idFor("process:self"); }

std::string PipeWireDeviceTable::serverKey(const std::string& key) const {
  return server_ == 0 ? key : "server" + std::to_string(server_) + "/" + key;
}

ObjectID PipeWireDeviceTable::idFor(const std::string& key) {
  const auto [it, added] = ids_.try_emplace(key, next_);
  if (added) ++next_;
  return it->second;
}

GraphSnapshot PipeWireDeviceTable::build(const PipeWireRegistry& registry,
                                         const std::map<std::string, std::string>& metadata) {
  GraphSnapshot snap;
  const auto cardNodes = cardSinkAndSource(registry);
  const auto managerSince = sessionManagerSince(registry);
  const auto nodePorts = registry.portsByNode();
  static const PipeWireRegistry::NodePorts kNoPorts;
  std::map<std::uint32_t, std::size_t> byCard;  // Device global id → index in snap.devices
  for (const Global* node : registry.ofKind(PipeWireRegistry::Kind::node)) {
    if (!isDeviceNode(*node)) continue;
    const std::string mediaClass = node->prop(PW_KEY_MEDIA_CLASS);
    // A node counts once the session manager has configured it and every port it has is here:
    // listed before, a device would show no channels or only some, and nothing would tell the
    // layer's users when the rest came.
    const auto found = nodePorts.find(node->id);
    const PipeWireRegistry::NodePorts& ports = found != nodePorts.end() ? found->second : kNoPorts;
    const bool arrived = registry.portsArrived(node->id, ports) && configuredBySessionManager(ports, managerSince);
    const auto& playback = ports.in;
    // A source's capture ports; a virtual source made of a null sink has only monitor ports.
    const auto& capture = ports.out.empty() ? ports.outMonitors : ports.out;
    const bool sink = isSink(mediaClass) && arrived && !playback.empty();
    const bool source = isSource(mediaClass) && arrived && !capture.empty();
    if (!sink && !source) continue;
    const auto cardId = node->idProp(PW_KEY_DEVICE_ID);
    const Global* card = cardId ? registry.find(*cardId) : nullptr;
    // A card's further sinks and sources (another output of its profile) are devices of their own.
    const Global* cardOfFurther = nullptr;
    if (card) {
      const auto& chosen = cardNodes.at(card->id);
      if ((sink ? chosen.first : chosen.second) != node->prop(PW_KEY_NODE_NAME)) {
        cardOfFurther = card;
        card = nullptr;
      }
    }
    DeviceEntry* d = nullptr;
    if (card) {
      if (const auto it = byCard.find(card->id); it != byCard.end()) d = &snap.devices[it->second];
    }
    if (!d) {
      snap.devices.emplace_back();
      d = &snap.devices.back();
      const std::string key =
          serverKey(card ? "device:" + std::to_string(card->serial) : "node:" + std::to_string(node->serial));
      d->id = idFor(key);
      d->outputStream = idFor(key + ":out");
      d->inputStream = idFor(key + ":in");
      if (card) {
        byCard[card->id] = snap.devices.size() - 1;
        d->uid = card->prop(PW_KEY_DEVICE_NAME);
        d->name = card->prop(PW_KEY_DEVICE_DESCRIPTION);
        d->transport = transportOf(card->prop(PW_KEY_DEVICE_BUS), false);
      } else if (cardOfFurther) {
        d->uid = node->prop(PW_KEY_NODE_NAME);
        d->transport = transportOf(cardOfFurther->prop(PW_KEY_DEVICE_BUS), false);
      } else {
        d->uid = node->prop(PW_KEY_NODE_NAME);
        d->transport = transportOf(node->prop(PW_KEY_DEVICE_BUS), true);  // a node without a card is virtual
      }
      if (d->uid.empty()) d->uid = node->prop(PW_KEY_NODE_NAME);
    }
    if (d->name.empty()) d->name = node->prop(PW_KEY_NODE_DESCRIPTION);
    if (d->name.empty()) d->name = node->prop(PW_KEY_NODE_NICK);
    if (d->name.empty()) d->name = node->prop(PW_KEY_NODE_NAME);
    if (sink && d->sinkNode == 0) {
      d->sinkNode = node->id;
      d->sinkName = node->prop(PW_KEY_NODE_NAME);
      d->sinkPorts = idsOf(playback);
      d->outputChannels = static_cast<int>(playback.size());
      // The registry's node properties leave the position list out; each port names its channel.
      d->positions.clear();
      for (const auto* port : playback) d->positions.push_back(port->prop("audio.channel"));
      if (std::find(d->positions.begin(), d->positions.end(), std::string()) != d->positions.end())
        d->positions = positionsOf(node->prop("audio.position"));
      d->group = node->prop(PW_KEY_NODE_GROUP);
    }
    if (source && d->sourceNode == 0) {
      d->sourceNode = node->id;
      d->sourceName = node->prop(PW_KEY_NODE_NAME);
      d->sourcePorts = idsOf(capture);
      d->inputChannels = static_cast<int>(capture.size());
    }
  }

  // Programs: clients with a process id. This process is always there, with or without its client.
  ProcessEntry self;
  self.id = ownProcess_;
  self.pid = ownPid_;
  self.name = "Tessaro Ambio";
  self.bundleID = "ambio";
  snap.processes.push_back(self);
  for (const Global* client : registry.ofKind(PipeWireRegistry::Kind::client)) {
    const auto pid = client->idProp(PW_KEY_APP_PROCESS_ID);
    if (!pid || static_cast<std::int32_t>(*pid) == ownPid_) continue;
    ProcessEntry p;
    p.id = idFor(serverKey("client:" + std::to_string(client->serial)));
    p.pid = static_cast<std::int32_t>(*pid);
    p.name = client->prop(PW_KEY_APP_NAME);
    p.bundleID = client->prop(PW_KEY_APP_ID);
    if (p.bundleID.empty()) p.bundleID = client->prop(PW_KEY_APP_PROCESS_BINARY);
    p.client = client->id;
    snap.processes.push_back(std::move(p));
  }
  // What each program's streams feed, from the links of its nodes.
  for (const auto& [id, g] : registry.all()) {
    if (g.kind != PipeWireRegistry::Kind::link) continue;
    const auto outNode = g.idProp(PW_KEY_LINK_OUTPUT_NODE), inNode = g.idProp(PW_KEY_LINK_INPUT_NODE);
    const Global* from = outNode ? registry.find(*outNode) : nullptr;
    const Global* to = inNode ? registry.find(*inNode) : nullptr;
    if (!from || !to) continue;
    const auto fromClient = from->idProp(PW_KEY_CLIENT_ID), toClient = to->idProp(PW_KEY_CLIENT_ID);
    for (auto& p : snap.processes) {
      if (p.client == 0) continue;
      const std::string target = to->prop(PW_KEY_NODE_NAME);
      if (fromClient == p.client && from->prop(PW_KEY_MEDIA_CLASS).rfind("Stream/Output", 0) == 0 &&
          std::find(p.playingTo.begin(), p.playingTo.end(), target) == p.playingTo.end())
        p.playingTo.push_back(target);
      if (toClient == p.client && to->prop(PW_KEY_MEDIA_CLASS).rfind("Stream/Input", 0) == 0) p.recording = true;
    }
  }

  if (const auto it = metadata.find("default.audio.sink"); it != metadata.end())
    snap.defaultSink = nameInMetadataValue(it->second);
  if (const auto it = metadata.find("default.audio.source"); it != metadata.end())
    snap.defaultSource = nameInMetadataValue(it->second);
  return snap;
}

}  // namespace ambio::platform::hw::pipewire
