#pragma once
// The objects inside PipeWireHardware (internal to this folder). Guarded by its `mutex_`.
#include <memory>

#include "platform/hardware/pipewire/PipeWireCaptureSink.h"
#include "platform/hardware/pipewire/PipeWireDuplexNode.h"
#include "platform/hardware/pipewire/PipeWireHardware.h"

namespace ambio::platform::hw::pipewire {

struct PipeWireHardware::IOProc {
  IOProcID id = 0;
  std::shared_ptr<IOBlock> block;  // stays put while the real-time thread may call it
  bool started = false;
  bool inputOn = true;
  bool outputOn = true;
};

// A device the application uses: its procedures and the node that runs them. Kept after the
// device has gone until its procedures are destroyed.
struct PipeWireHardware::DeviceState {
  ObjectID id = 0;
  std::string uid;
  bool alive = true;
  std::vector<IOProc> procs;
  std::unique_ptr<PipeWireDuplexNode> node;
};

struct PipeWireHardware::Tap {
  ObjectID id = 0;
  TapDescription description;
  ObjectID device = 0;  // the tapped interface
  int channels = 0;
  std::unique_ptr<PipeWireCaptureSink> sink;
};

struct PipeWireHardware::Aggregate {
  ObjectID id = 0;
  ObjectID inputStream = 0;
  std::string uid, name;
  std::vector<ObjectID> taps;
  int channels = 0;
  std::vector<IOProc> procs;
};

}  // namespace ambio::platform::hw::pipewire
