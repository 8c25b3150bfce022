#pragma once
// The audio hardware layer on a PipeWire server: the real output interfaces and microphones of
// a Linux desktop behind the call surface of AudioHardware.h.
//
// Devices are the graph's audio sinks and sources (PipeWireDeviceTable); the layer's process tap
// is a capture sink of the application's own made the default output (PipeWireCaptureSink); an
// aggregate device over it reads that sink's monitor. The I/O procedures of a device run in one
// node of the application's (PipeWireDuplexNode): the aggregate's capture procedure first, then
// the device's own, in the same graph cycle. The application links its nodes itself and never
// links its render into its own capture sink.
//
// Locks: the connection's loop lock, then `mutex_` (never the other way round). Registry and
// metadata events arrive on the loop thread with the loop locked; the reads of the call surface
// take only `mutex_`. The real-time thread takes neither.
#include <QVariantMap>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/PropertyListeners.h"
#include "platform/hardware/pipewire/PipeWireConnection.h"
#include "platform/hardware/pipewire/PipeWireDeviceTable.h"
#include "platform/hardware/pipewire/PipeWireDuplexNode.h"
#include "platform/hardware/pipewire/PipeWireRegistry.h"

class QObject;
struct pw_proxy;

namespace ambio::platform {
class SerialQueue;
}

namespace ambio::platform::hw::pipewire {

class PipeWireCaptureSink;
class PipeWireMetadata;
class PipeWireNodeWatch;
class PipeWireState;
class PipeWireTapStreams;

class PipeWireHardware final : public HardwareBackend {
 public:
  struct Options {
    std::string statePath;  // empty: the default path under $XDG_DATA_HOME
  };

  // A backend on the server PipeWire's usual variables point at; null when none answers.
  static std::shared_ptr<PipeWireHardware> connect();
  static std::shared_ptr<PipeWireHardware> connect(Options options);
  ~PipeWireHardware() override;
  PipeWireHardware(const PipeWireHardware&) = delete;
  PipeWireHardware& operator=(const PipeWireHardware&) = delete;

  const char* displayName() const override { return "PipeWire"; }

  Status getPropertyDataSize(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                             const void* qualifier, std::uint32_t& outDataSize) override;
  Status getPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                         const void* qualifier, std::uint32_t& ioDataSize, void* outData) override;
  Status setPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                         const void* qualifier, std::uint32_t dataSize, const void* data) override;
  bool hasProperty(ObjectID object, const PropertyAddress& address) override;
  Status addPropertyListener(ObjectID object, const PropertyAddress& address, QObject* context,
                             ListenerHandler handler, ListenerToken* outToken) override;
  Status removePropertyListener(ListenerToken token) override;

  Status createIOProc(ObjectID device, IOBlock block, IOProcID& outProc) override;
  Status destroyIOProc(ObjectID device, IOProcID proc) override;
  Status startDevice(ObjectID device, IOProcID proc) override;
  Status stopDevice(ObjectID device, IOProcID proc) override;
  Status translateTime(ObjectID device, const TimeStamp& in, TimeStamp& out) override;
  Status getCurrentTime(ObjectID device, TimeStamp& out) override;

  Status createProcessTap(const TapDescription& description, ObjectID& outTap) override;
  Status destroyProcessTap(ObjectID tap) override;
  Status createAggregateDevice(const QVariantMap& description, ObjectID& outDevice) override;
  Status destroyAggregateDevice(ObjectID device) override;

  CapturePermission capturePermission() const override { return CapturePermission::granted; }
  MicAuthorization micAuthorizationStatus() const override { return MicAuthorization::authorized; }
  void requestMicAccess(std::function<void(bool granted)> done) override;
  bool hasSpatialFunction() const override { return false; }
  Status spatialPreferences(const char*, std::uint32_t, void*) override { return kUnsupportedOperationError; }

  // ---- For tests and tools ----
  ObjectID deviceID(const std::string& uid) const;  // 0 when absent
  // Cycles the node running the device's procedures has run (0 when none runs).
  std::uint64_t cyclesRun(ObjectID device) const;
  // The node's time in its last cycle, in nanoseconds.
  std::int64_t lastCycleNs(ObjectID device) const;
  // What the node running the device's procedures has cost and missed (all 0 when none runs).
  PipeWireDuplexNode::Counters nodeCounters(ObjectID device) const;
  // The node.name of the capture sink of the newest tap; empty without a tap.
  std::string captureSinkName() const;
  // Waits until every link the layer wants exists (true) or the timeout passes.
  bool waitForLinks(int timeoutMs);
  // A round trip to the server: every event sent before has been handled.
  bool sync();
  // The scheduling PipeWire's data thread (the one running the application's nodes) got.
  PipeWireConnection::Scheduling dataThreadScheduling();

 private:
  struct IOProc;
  struct DeviceState;
  struct Tap;
  struct Aggregate;
  using Bytes = std::vector<std::byte>;
  using Changes = std::vector<std::pair<ObjectID, PropertyAddress>>;

  explicit PipeWireHardware(Options options);
  bool start();

  // Loop thread, loop locked.
  void onGlobal(std::uint32_t id, const char* type, const spa_dict* props);
  void onGlobalRemoved(std::uint32_t id);
  void onCoreInfo(const spa_dict* props);
  void onDisconnected();
  void onMetadataReady();
  void onMetadataChanged(const std::string& key);
  void onNodeResumed(std::uint32_t node);
  void renewCaptureSinkLocked(Tap& t);   // loop locked, mutex_ held
  void retireCaptureSinksLocked();        // loop locked, mutex_ held
  void moveProgramsOnceMoreLocked();      // loop locked, mutex_ held
  void takeDefaultLocked(PipeWireCaptureSink& sink);  // loop locked, mutex_ held
  void refresh();                       // takes mutex_
  void refreshLocked(Changes& changes);  // loop locked, mutex_ held
  void reconcileLinksLocked();
  void followTapStreamsLocked();

  // mutex_ held.
  ObjectID reportedDefaultOutput() const;
  ObjectID reportedDefaultInput() const;
  Status read(ObjectID object, const PropertyAddress& a, std::uint32_t qualifierSize, const void* qualifier,
              const void* inData, Bytes& out, std::size_t& elementSize) const;
  Status readSystem(const PropertyAddress& a, std::uint32_t qualifierSize, const void* qualifier, Bytes& out,
                    std::size_t& elementSize) const;
  Status readDevice(const DeviceEntry& d, const PropertyAddress& a, const void* inData, Bytes& out,
                    std::size_t& elementSize) const;
  Status readAggregate(const Aggregate& g, const PropertyAddress& a, const void* inData, Bytes& out,
                       std::size_t& elementSize) const;
  Status readProcess(const ProcessEntry& p, const PropertyAddress& a, Bytes& out, std::size_t& elementSize) const;
  Status writeDevice(const DeviceEntry& d, const PropertyAddress& a, std::uint32_t size, const void* data,
                     Changes& changes);
  Status writeUsage(std::vector<IOProc>& procs, const PropertyAddress& a, std::uint32_t size, const void* data);
  std::vector<IOProc>* procsOf(ObjectID device);
  DeviceState& deviceState(const DeviceEntry& d);
  const Tap* tapOfSinkNamed(const std::string& name) const;
  std::uint32_t rate() const { return rate_; }
  std::uint32_t cycleFrames(ObjectID device) const;  // the graph's cycle as the device's node last ran it
  // The block the procedures are called with in a cycle of `cycle` frames.
  static std::uint32_t blockFrames(std::uint32_t cycle) { return std::min(cycle, PipeWireDuplexNode::kBlockFrames); }
  StringRef intern(const std::string& text) const;

  // Loop locked and mutex_ held: the node running a device's procedures, made when needed, and
  // its procedure sets published; nodes no procedure needs any more are released.
  void updateNodesLocked();
  std::string groupFor(const DeviceEntry& d) const;

  void notify(const Changes& changes);

  Options options_;
  std::unique_ptr<PipeWireConnection> conn_;
  std::unique_ptr<PipeWireMetadata> metadata_;
  std::unique_ptr<PipeWireNodeWatch> nodeWatch_;  // audio device nodes, for their port counts
  std::unique_ptr<PipeWireTapStreams> tapStreams_;  // programs playing into a capture sink
  std::unique_ptr<PipeWireState> state_;
  std::unique_ptr<platform::SerialQueue> permissionQueue_;
  PipeWireRegistry registry_;  // loop locked
  std::int64_t hostOffsetNs_ = 0;
  std::uint32_t rate_ = 48000;
  std::uint32_t quantum_ = 512;

  mutable std::mutex mutex_;
  PipeWireDeviceTable table_;
  GraphSnapshot snap_;
  std::map<ObjectID, std::unique_ptr<DeviceState>> devices_;   // devices with procedures or a node
  std::map<ObjectID, std::unique_ptr<Tap>> taps_;
  std::map<ObjectID, std::unique_ptr<Aggregate>> aggregates_;
  PropertyListeners listeners_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, pw_proxy*> ownLinks_;  // loop locked
  std::vector<std::pair<std::uint32_t, std::uint32_t>> wantedLinks_;       // loop locked
  bool linksIncomplete_ = false;  // a node or device whose ports are not there yet
  // The default a capture sink of a server that went away was to hand back: the next capture
  // sink hands it back instead (the server remembers the dead sink as the configured default).
  std::optional<std::optional<std::string>> handBackAfterRestart_;  // loop locked
  IOProcID nextProc_ = 1;
  int nextTap_ = 1;
  mutable std::set<std::string> strings_;
};

}  // namespace ambio::platform::hw::pipewire
