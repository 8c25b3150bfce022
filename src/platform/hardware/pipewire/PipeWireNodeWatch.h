#pragma once
// How many ports each audio device node has. The registry tells only which ports exist so far:
// a node often comes before its ports (a USB interface plugged in, a sink loaded, the session
// manager configuring them), and a device listed then would have no channels or only some. The
// node's own info counts its ports; bound here, it tells when every port has arrived.
//
// Every call on the loop thread or with the loop locked; `changed` runs there too.
#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ambio::platform::hw::pipewire {

class PipeWireNodeWatch {
 public:
  // A node's port counts, as its info last said.
  using Changed = std::function<void(std::uint32_t node, std::uint32_t inputPorts, std::uint32_t outputPorts)>;

  explicit PipeWireNodeWatch(Changed changed);
  ~PipeWireNodeWatch();
  PipeWireNodeWatch(const PipeWireNodeWatch&) = delete;
  PipeWireNodeWatch& operator=(const PipeWireNodeWatch&) = delete;

  void watch(pw_registry* registry, std::uint32_t node);
  void forget(std::uint32_t node);
  // Lets go of every node (the server has gone).
  void clear();

 private:
  struct Bound;
  static void onInfo(void* data, const pw_node_info* info);

  Changed changed_;
  std::map<std::uint32_t, std::unique_ptr<Bound>> bound_;
};

}  // namespace ambio::platform::hw::pipewire
