#pragma once
// The virtual audio hardware: the object table (system object 1, devices, streams, processes,
// taps, aggregate devices), property storage with fault injection, listeners, I/O procedures
// and their cycles, programme sources, the room and the persisted state. The free functions of
// AudioHardware.h call the process-wide current World.
//
// Two ways to run: paced (one thread per device, real-time where the system allows it, runs its
// cycles at the pace of platform::Clock, real or scaled, and every one it owes when it was held
// up) or manual (no threads: a test runs the cycles of every device in host-time order on its
// own thread with runFor/runUntil/runCycles, advancing a manual Clock as it goes).
//
// Locks: `mutex_` guards the object table and every property; it is never held while an I/O
// block runs or while waiting for a cycle. Each device's cycle mutex is held while its cycle
// runs; stop and destroy take it after marking the procedure, which makes them synchronous.
#include <sys/types.h>

#include <QPointer>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/hardware/AudioHardware.h"
#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/HardwareTypes.h"
#include "platform/hardware/PropertyListeners.h"
#include "platform/hardware/virtual/ClockDomain.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/time/Clock.h"

namespace ambio::platform::hw {

class ProgrammeSource;
class OutputHistory;
class RoomSimulation;

class World final : public HardwareBackend {
 public:
  struct Options {
    std::string statePath;  // where written properties persist; empty: nothing persists
    bool manual = false;    // no pacer threads; the caller runs the cycles
  };

  explicit World(Rig rig);
  World(Rig rig, Options options);
  ~World() override;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The World the application uses: built on first use from AMBIO_RIG (or the default rig),
  // paced, persisting into defaultStatePath().
  static std::shared_ptr<World> current();
  // Replaces the current World (tests install a fresh one; null makes the next current()
  // build one from the environment again). The previous one is destroyed when unused.
  static void setCurrent(std::shared_ptr<World> world);
  // Builds a World from a rig file and makes it current.
  static std::shared_ptr<World> install(const std::string& rigPath, Options options);
  static std::shared_ptr<World> install(Rig rig, Options options);
  // $XDG_DATA_HOME/tessaro-ambio/virtual-hardware.json
  static std::string defaultStatePath();

  const Rig& rig() const { return rig_; }
  const Options& options() const { return options_; }

  const char* displayName() const override { return "Estudio virtual"; }

  // ---- The call surface ----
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
  // Paced only: manual, the test's own thread runs the cycles and nothing can take them over.
  Status abandonStuckCycle(ObjectID device, IOProcID proc, double outputSampleTime) override;

  Status createProcessTap(const TapDescription& description, ObjectID& outTap) override;
  Status destroyProcessTap(ObjectID tap) override;
  Status createAggregateDevice(const QVariantMap& description, ObjectID& outDevice) override;
  Status destroyAggregateDevice(ObjectID device) override;

  CapturePermission capturePermission() const override;
  MicAuthorization micAuthorizationStatus() const override;
  void requestMicAccess(std::function<void(bool granted)> done) override;
  bool hasSpatialFunction() const override { return rig_.spatialFunction; }
  Status spatialPreferences(const char* uid, std::uint32_t contentType, void* record28) override;

  // ---- For tests and tools ----
  ObjectID deviceID(const std::string& uid) const;   // 0 when absent
  ObjectID processID(std::int32_t pid) const;        // 0 when absent
  ObjectID ownProcess() const { return ownProcess_; }
  // Host time at which the World switched its devices on: each device's clock reads its rig's
  // `offsetFrames` then.
  Clock::HostNs startHost() const { return startHost_; }

  // Manual running: runs, in host-time order, every cycle of every device that is due up to
  // the given host time; with a manual Clock it advances the Clock to each cycle and finally to
  // `host`. Returns the number of cycles run.
  int runUntil(Clock::HostNs host);
  int runFor(Clock::HostNs span) { return runUntil(Clock::nowNs() + span); }
  // Runs exactly `count` cycles (of any devices), the earliest first.
  int runCycles(int count);

  // What physical output channel `channel` (0-based) of a device played, by device sample
  // time; samples not (or no longer) in the history read 0. The history holds about 10 s.
  std::vector<float> playedOutput(ObjectID device, int channel, std::int64_t fromSample, std::size_t count) const;
  // Sample time just after the last frame the device played (0 before its first cycle).
  std::int64_t playedUpTo(ObjectID device) const;
  // What an input channel (0-based) of a device delivered, the same way.
  std::vector<float> recordedInput(ObjectID device, int channel, std::int64_t fromSample, std::size_t count) const;

  // How a device's cycles kept time since the World was made (tests, and the figures of a run
  // on a loaded machine). Lateness is paced only, and counted once the device has caught up
  // with its clock after the World started it.
  struct CycleCounters {
    std::uint64_t cycles = 0;     // cycles run
    std::uint64_t late = 0;       // of those, begun after the next one was already due
    std::int64_t latestNs = 0;    // the longest a cycle began after it was due
    std::uint64_t roomWaits = 0;  // microphone cycles that waited for the interface to play
    std::int64_t longestRoomWaitNs = 0;
    std::uint64_t skipped = 0;    // cycles owed beyond the replay bound and left out
  };
  CycleCounters cycleCounters(ObjectID device) const;
  // A paced device more than this far behind its clock, while no measurement records the room,
  // leaves out the cycles it owes but the last (see pacerLoop).
  static constexpr double kReplayBoundSeconds = 0.5;
  // The threads of the device's runners abandoned inside a block (abandonStuckCycle).
  std::vector<pid_t> abandonedCycleThreads(ObjectID device) const;

  void setCapturePermission(CapturePermission permission);
  void setMicAuthorization(MicAuthorization status);
  void setSourcePlaying(const std::string& name, bool playing);
  // Faults on demand.
  void vanishDevice(const std::string& uid);
  void stopMicrophone(const std::string& uid);
  // While stalled, the device's cycles call none of its I/O blocks, as an audio server that has
  // stopped running a client's graph: it plays silence and keeps its clock. Released, its blocks
  // are called again from the next cycle on.
  void stallDevice(const std::string& uid, bool stalled);
  void addFault(const Rig::Fault& fault);
  // Turns the amplifier of the speaker on a 1-based output channel: its level at the
  // microphone becomes the rig's plus `volumeDb` (0 restores it). Nothing without a room.
  void setSpeakerVolume(int channel, double volumeDb);

 private:
  friend class DeviceCycle;
  struct Device;
  struct Stream;
  struct Process;
  struct Tap;
  struct IOProc;
  struct PropertyValue;
  struct CycleRunner;

  void buildFromRig();
  void addStreams(Device& d, const Rig::Direction& direction, bool input);
  std::vector<std::shared_ptr<IOProc>>::iterator findProc(Device& d, IOProcID proc);
  ObjectID nextID() { return nextID_++; }
  Device* device(ObjectID id) const;          // alive devices only; mutex_ held
  Device* deviceByUID(const std::string& uid) const;
  Device* sourceDevice(std::size_t source) const;
  ObjectID processIDLocked(std::int32_t pid) const;   // where a source plays now; mutex_ held
  std::optional<PropertyValue> read(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                                    const void* qualifier, const void* inData, Status& status) const;
  Status readSystem(const PropertyAddress& a, std::uint32_t qualifierSize, const void* qualifier, PropertyValue& v) const;
  Status readDevice(const Device& d, const PropertyAddress& a, const void* inData, PropertyValue& v) const;
  Status readStream(const Stream& s, const PropertyAddress& a, PropertyValue& v) const;
  Status readProcess(const Process& p, const PropertyAddress& a, PropertyValue& v) const;
  Status readTap(const Tap& t, const PropertyAddress& a, PropertyValue& v) const;
  Status writeDevice(Device& d, const PropertyAddress& a, std::uint32_t size, const void* data,
                     std::vector<std::pair<ObjectID, PropertyAddress>>& changed);
  StringRef intern(const std::string& text) const;
  std::optional<Status> injectedFailure(const std::string& call, ObjectID object, std::uint32_t selector);
  void addFaultLocked(const Rig::Fault& fault, Clock::HostNs now);
  void notify(const std::vector<std::pair<ObjectID, PropertyAddress>>& changed);
  void applyDueEvents(Clock::HostNs now);
  void removeDeviceLocked(Device& d, std::vector<std::pair<ObjectID, PropertyAddress>>& changed);
  static void stopDeliveringLocked(Device& d);

  // Cycles.
  Clock::HostNs nextCycleHost(const Device& d) const;
  bool deviceRunsCycles(const Device& d) const;
  // Runs the device's next cycle; false when the runner was abandoned inside one of its blocks,
  // and from then on touches nothing of the device.
  bool runCycle(Device& d, CycleRunner& runner);
  std::shared_ptr<CycleRunner> runnerOf(const Device& d) const;
  void startPacer(Device& d);  // mutex_ held: starts the current runner's thread
  void stopPacer(Device& d);
  void pacerLoop(Device* d, std::shared_ptr<CycleRunner> runner);
  // Whether a measurement records the room: a started procedure hears the room's microphone.
  bool roomRecordingLocked() const;
  void leaveOutBacklog(Device& d, Clock::HostNs now);
  void waitForCycle(Device& d);
  static void noteLateness(Device& d, Clock::HostNs lateNs, double behindFrames);
  static void noteRoomWait(Device& d, std::chrono::steady_clock::duration waited);
  bool isMutedByTap(const Device& d, std::int32_t sourcePid) const;

  // Persisted state.
  void loadState();
  void saveState() const;

  Rig rig_;
  Options options_;
  mutable std::mutex mutex_;
  ObjectID nextID_ = 32;
  std::map<ObjectID, std::unique_ptr<Device>> devices_;  // alive and vanished (kept for threads)
  std::map<ObjectID, std::unique_ptr<Stream>> streams_;
  std::map<ObjectID, std::unique_ptr<Process>> processes_;
  std::map<ObjectID, std::unique_ptr<Tap>> taps_;
  std::vector<ObjectID> deviceOrder_;                    // 'dev#' order
  ObjectID ownProcess_ = 0;
  Clock::HostNs startHost_ = 0;
  ObjectID defaultOutput_ = 0;
  ObjectID defaultInput_ = 0;
  CapturePermission capturePermission_;
  MicAuthorization micAuthorization_;
  std::vector<Rig::Fault> statusFaults_;
  std::vector<Rig::Source> sources_;                     // `playing` changes at run time
  std::vector<std::unique_ptr<ProgrammeSource>> programmes_;  // one per source, same order
  std::vector<Rig::Fault> pendingWiring_;                // wiring faults without a room
  PropertyListeners listeners_;
  IOProcID nextProc_ = 1;
  mutable std::set<std::string> strings_;
  std::unique_ptr<RoomSimulation> room_;
  std::unique_ptr<SerialQueue> permissionQueue_;
  std::atomic<bool> shuttingDown_{false};
};

}  // namespace ambio::platform::hw
