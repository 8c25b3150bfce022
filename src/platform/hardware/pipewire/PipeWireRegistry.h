#pragma once
// A mirror of the PipeWire registry: the globals the backend needs (nodes, ports, devices,
// clients, links), each with its properties. Plain data: it is written by registry events on the
// loop thread and read by whoever holds the loop lock.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct spa_dict;

namespace ambio::platform::hw::pipewire {

class PipeWireRegistry {
 public:
  enum class Kind { node, port, device, client, link, metadata, other };
  struct Global {
    std::uint32_t id = 0;
    Kind kind = Kind::other;
    std::uint64_t serial = 0;  // object.serial: never reused, unlike the id
    std::map<std::string, std::string> props;
    // A node's port counts, as its own info says (the registry may not have all its ports yet).
    std::optional<std::uint32_t> inputPorts, outputPorts;

    std::string prop(const std::string& key) const;
    std::optional<std::uint32_t> idProp(const std::string& key) const;
  };

  static Kind kindOf(const char* type);

  // Returns the kind stored (other kinds are not kept).
  Kind add(std::uint32_t id, const char* type, const spa_dict* props);
  void add(Global global);
  // The removed global, if it was kept.
  std::optional<Global> remove(std::uint32_t id);

  const Global* find(std::uint32_t id) const;
  const std::map<std::uint32_t, Global>& all() const { return globals_; }
  std::vector<const Global*> ofKind(Kind kind) const;
  // A node's ports in one direction ("in"/"out"), monitors apart, ordered by port.id.
  std::vector<const Global*> ports(std::uint32_t node, const std::string& direction, bool monitor) const;
  void setPortCounts(std::uint32_t node, std::uint32_t inputPorts, std::uint32_t outputPorts);

  // Every node's ports, gathered in one pass: the device table looks at all nodes at once, on
  // every registry event.
  struct NodePorts {
    // As ports() lists them: "in" and "out" without monitors, and the "out" monitors.
    std::vector<const Global*> in, out, outMonitors;
    std::uint32_t inCount = 0, outCount = 0;  // every port, monitors too ("out": not "in")
    std::uint64_t oldestSerial = UINT64_MAX;
  };
  std::map<std::uint32_t, NodePorts> portsByNode() const;
  // Whether every port the node's info counts is here (false while its info is unknown).
  bool portsArrived(std::uint32_t node, const NodePorts& ports) const;
  void clear() { globals_.clear(); }
  // Whether a link from one port to another exists.
  bool linked(std::uint32_t outputPort, std::uint32_t inputPort) const;

 private:
  std::map<std::uint32_t, Global> globals_;
};

}  // namespace ambio::platform::hw::pipewire
