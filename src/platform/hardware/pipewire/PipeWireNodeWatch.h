#pragma once
// What the nodes the application links to say of themselves: how many ports each has, and when
// it is suspended. The registry tells only which ports exist so far: a node often comes before
// its ports (a USB interface plugged in, a sink loaded, the session manager configuring them),
// and a device listed then would have no channels or only some. The node's own info counts its
// ports; bound here, it tells when every port has arrived. A node suspended (by the session
// manager, `pactl suspend-sink`, a computer's sleep) has the format of every port cleared, and
// PipeWire does not always set up again the links that stayed (docs/pipewire.md): whoever made
// them makes them anew once it is up again.
//
// Every call on the loop thread or with the loop locked; `changed` and `resumed` run there too.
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

  // The node is up again (idle or running) after a suspend.
  using Resumed = std::function<void(std::uint32_t node)>;

  PipeWireNodeWatch(Changed changed, Resumed resumed);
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
  Resumed resumed_;
  std::map<std::uint32_t, std::unique_ptr<Bound>> bound_;
};

}  // namespace ambio::platform::hw::pipewire
