/*
 * Keeps a table of globals by id, filled by add and remove, and answers questions about ports and
 * links by scanning it. Properties stay as the text they came in, so ids are parsed anew at each
 * query. Lookups and lists return pointers into the table: one holds until its global is removed
 * or the table cleared, and adding other globals does not move it. A node's port counts come
 * separately through setPortCounts, after the node was added, and portsArrived compares them with
 * what portsByNode gathered.
 */
#include "platform/hardware/pipewire/PipeWireRegistry.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ambio::platform::hw::pipewire {

std::string PipeWireRegistry::Global::prop(const std::string& key) const {
  const auto it = props.find(key);
  return it == props.end() ? std::string() : it->second;
}

// Accepts the text only if the number reaches its end: "57" gives 57, while "abc" (nothing parsed)
// and "57x" (stopped at the x) give nothing. A missing property gives nothing too, so it can't be
// mistaken for id 0.
std::optional<std::uint32_t> PipeWireRegistry::Global::idProp(const std::string& key) const {
  const std::string v = prop(key);
  if (v.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v.c_str(), &end, 10);
  if (end == v.c_str() || *end != '\0') return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

PipeWireRegistry::Kind PipeWireRegistry::kindOf(const char* type) {
  // A null type would be undefined behaviour in strcmp; it counts as other, which add does not
  // store.
  if (!type) return Kind::other;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) return Kind::node;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) return Kind::port;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Device) == 0) return Kind::device;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) return Kind::client;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) return Kind::link;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) return Kind::metadata;
  return Kind::other;
}

PipeWireRegistry::Kind PipeWireRegistry::add(std::uint32_t id, const char* type, const spa_dict* props) {
  Global g;
  g.id = id;
  g.kind = kindOf(type);
  if (g.kind == Kind::other) return g.kind;
  if (props) {
    const spa_dict_item* item;
    spa_dict_for_each(item, props) {
      // Assigning a null value to a std::string is undefined, so an item without key or value is
      // left out and reads as missing.
      if (item->key && item->value) g.props[item->key] = item->value;
    }
  }
  const std::string serial = g.prop(PW_KEY_OBJECT_SERIAL);
  // Without a serial one is made from the id, above 2^40: id 57 gets 1099511627833. Such globals
  // sort after those with smaller real serials, and by id among themselves. The 64-bit one
  // matters, as a plain int can't be shifted by 40.
  g.serial = serial.empty() ? (std::uint64_t{1} << 40) + id : std::strtoull(serial.c_str(), nullptr, 10);
  const Kind kind = g.kind;
  add(std::move(g));
  return kind;
}

// An id already in the table has its global replaced whole, port counts included: a node added
// again from its properties has unknown counts until setPortCounts is called again. Unlike the
// overload above, this one stores whatever kind it is given.
void PipeWireRegistry::add(Global global) { globals_[global.id] = std::move(global); }

std::optional<PipeWireRegistry::Global> PipeWireRegistry::remove(std::uint32_t id) {
  const auto it = globals_.find(id);
  if (it == globals_.end()) return std::nullopt;
  // Moved out before the erase, so the caller can still see the kind and properties of what has
  // gone.
  Global g = std::move(it->second);
  globals_.erase(it);
  return g;
}

const PipeWireRegistry::Global* PipeWireRegistry::find(std::uint32_t id) const {
  const auto it = globals_.find(id);
  return it == globals_.end() ? nullptr : &it->second;
}

std::vector<const PipeWireRegistry::Global*> PipeWireRegistry::ofKind(Kind kind) const {
  std::vector<const Global*> out;
  for (const auto& [id, g] : globals_)
    if (g.kind == kind) out.push_back(&g);
  // The map runs in id order, and ids are reused, so that order says nothing of age; by serial the
  // order stays stable when an id comes round again.
  std::sort(out.begin(), out.end(), [](const Global* a, const Global* b) { return a->serial < b->serial; });
  return out;
}

namespace {

void sortByPortId(std::vector<const PipeWireRegistry::Global*>& ports) {
  std::sort(ports.begin(), ports.end(), [](const auto* a, const auto* b) {
    // Compared as numbers, so port 10 comes after port 2, which text order would reverse. A port
    // without port.id stands at its global id, and equal numbers fall back to the serial to keep
    // the order definite.
    const auto ia = a->idProp(PW_KEY_PORT_ID).value_or(a->id), ib = b->idProp(PW_KEY_PORT_ID).value_or(b->id);
    return ia != ib ? ia < ib : a->serial < b->serial;
  });
}

}  // namespace

std::vector<const PipeWireRegistry::Global*> PipeWireRegistry::ports(std::uint32_t node, const std::string& direction,
                                                                     bool monitor) const {
  std::vector<const Global*> out;
  for (const auto& [id, g] : globals_) {
    // An empty optional differs from every number, so a port that names no node is skipped here
    // whatever node is asked for.
    if (g.kind != Kind::port || g.idProp(PW_KEY_NODE_ID) != node) continue;
    if (g.prop(PW_KEY_PORT_DIRECTION) != direction) continue;
    if ((g.prop(PW_KEY_PORT_MONITOR) == "true") != monitor) continue;
    out.push_back(&g);
  }
  sortByPortId(out);
  return out;
}

std::map<std::uint32_t, PipeWireRegistry::NodePorts> PipeWireRegistry::portsByNode() const {
  std::map<std::uint32_t, NodePorts> nodes;
  for (const auto& [id, g] : globals_) {
    if (g.kind != Kind::port) continue;
    const auto node = g.idProp(PW_KEY_NODE_ID);
    if (!node) continue;
    NodePorts& ports = nodes[*node];
    // The field starts at the largest 64-bit value, so the first port seen sets it.
    ports.oldestSerial = std::min(ports.oldestSerial, g.serial);
    const std::string direction = g.prop(PW_KEY_PORT_DIRECTION);
    const bool monitor = g.prop(PW_KEY_PORT_MONITOR) == "true";
    // The counts take in ports the lists leave out, because portsArrived compares them with the
    // node's own totals. A stereo sink with two inputs and two output monitors ends with inCount
    // 2, outCount 2, two ports in in, none in out and two in outMonitors.
    if (direction == "in") {
      ++ports.inCount;
      if (!monitor) ports.in.push_back(&g);
      continue;
    }
    ++ports.outCount;
    if (direction == "out") (monitor ? ports.outMonitors : ports.out).push_back(&g);
  }
  for (auto& [node, ports] : nodes) {
    sortByPortId(ports.in);
    sortByPortId(ports.out);
    sortByPortId(ports.outMonitors);
  }
  return nodes;
}

void PipeWireRegistry::setPortCounts(std::uint32_t node, std::uint32_t inputPorts, std::uint32_t outputPorts) {
  const auto it = globals_.find(node);
  // Counts for a node not in the table are dropped, not kept for later, so the node has to be
  // added first.
  if (it == globals_.end() || it->second.kind != Kind::node) return;
  it->second.inputPorts = inputPorts;
  it->second.outputPorts = outputPorts;
}

bool PipeWireRegistry::portsArrived(std::uint32_t node, const NodePorts& ports) const {
  const Global* n = find(node);
  if (!n || !n->inputPorts || !n->outputPorts) return false;
  // Both directions must match exactly. With 2 inputs and 2 outputs announced and 3 ports here the
  // answer is false, and it is false as well while more ports are here than the info counted.
  return ports.inCount == *n->inputPorts && ports.outCount == *n->outputPorts;
}

// Direction matters: a link from 40 to 52 is not found when asked for 52 to 40. A link lacking
// either port property matches nothing, since an empty optional equals no number.
bool PipeWireRegistry::linked(std::uint32_t outputPort, std::uint32_t inputPort) const {
  for (const auto& [id, g] : globals_)
    if (g.kind == Kind::link && g.idProp(PW_KEY_LINK_OUTPUT_PORT) == outputPort &&
        g.idProp(PW_KEY_LINK_INPUT_PORT) == inputPort)
      return true;
  return false;
}

}  // namespace ambio::platform::hw::pipewire
