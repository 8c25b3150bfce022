#pragma once
// The objects inside PipeWireHardware (internal to this folder). Guarded by its `mutex_`.
#include <algorithm>
#include <memory>

#include "platform/hardware/pipewire/PipeWireCaptureSink.h"
#include "platform/hardware/pipewire/PipeWireDuplexNode.h"
#include "platform/hardware/pipewire/PipeWireHardware.h"
#include "platform/hardware/pipewire/PipeWireMovedPrograms.h"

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
  // The sink `sink` replaces after a suspend: the tap ports read both until the new one has
  // taken over (tookOver) and no program plays into the old one any more.
  std::unique_ptr<PipeWireCaptureSink> retiring;
  bool tookOver = false;
  // The programs that played into `retiring` when it was suspended, moved once more through
  // `away`, a sink nothing reads, once they are on the new sink.
  std::unique_ptr<PipeWireMovedPrograms> moved;
  std::unique_ptr<PipeWireCaptureSink> away;
  int generation = 1;  // sinks made for this tap so far
  // The names of the sinks it had before: a default that still names one was moved to the new
  // sink by the session manager, and that change was missed (docs/pipewire.md).
  std::vector<std::string> formerNames;

  std::vector<PipeWireCaptureSink*> sinks() const {
    std::vector<PipeWireCaptureSink*> all;
    for (auto* s : {retiring.get(), sink.get()})
      if (s) all.push_back(s);
    return all;
  }
  // The sink that holds the default output, if one does.
  PipeWireCaptureSink* holder() const {
    for (auto* s : sinks())
      if (s->holdsDefault()) return s;
    return nullptr;
  }
  bool hasSinkNamed(const std::string& name) const {
    for (auto* s : sinks())
      if (s->spec().nodeName == name) return true;
    return std::find(formerNames.begin(), formerNames.end(), name) != formerNames.end();
  }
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
