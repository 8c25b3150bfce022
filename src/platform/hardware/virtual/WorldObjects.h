#pragma once
// The objects inside World (internal to the hardware folder). Fields marked "mutex_" are
// guarded by World::mutex_; fields marked "cycle" belong to the thread running the device's
// cycle (its pacer, or the test thread in manual mode) while it holds `cycleMutex`.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/hardware/virtual/ClockDomain.h"
#include "platform/hardware/virtual/World.h"

namespace ambio::platform::hw {

class OutputHistory;

// What runs a device's cycles: its pacer thread (paced) or the test's thread (manual), with the
// cycle's buffers and the mutex held while a cycle runs. A runner whose thread is stuck inside
// an I/O block may be abandoned (World::abandonStuckCycle): a fresh runner takes the device's
// cycles over, and the stuck thread, when it comes back from the block, touches nothing of the
// device again. The thread holds its runner, so what it touches on its way out outlives it.
struct World::CycleRunner {
  std::mutex cycleMutex;          // held while this runner's cycle runs: stop and destroy wait on it
  std::vector<float> scratch;     // cycle: one procedure's output, all streams
  std::vector<float> mix;         // cycle: the device's output, interleaved over all channels
  std::vector<float> input;       // cycle: input, interleaved over all input channels
  std::thread thread;             // paced only; detached once abandoned
  std::atomic<pid_t> tid{0};      // the thread's, once it runs
  // The block call the runner is inside (0: none) and the output sample time of its cycle, and
  // whether it was abandoned there.
  std::mutex blockMutex;
  IOProcID inBlock = 0;           // blockMutex
  double inBlockSample = 0;       // blockMutex
  bool abandoned = false;         // blockMutex
};

// Marks the device whose cycle this thread is running, so that a stop or destroy called from
// inside an I/O block does not wait for its own cycle.
class CycleMark {
 public:
  explicit CycleMark(const void* device) : previous_(current()) { current() = device; }
  ~CycleMark() { current() = previous_; }
  static const void* running() { return current(); }

 private:
  static const void*& current() {
    thread_local const void* device = nullptr;
    return device;
  }
  const void* previous_;
};

// ---- A property's value as bytes ----
struct World::PropertyValue {
  std::vector<std::byte> bytes;
  std::size_t elementSize = 0;  // > 0: an array, readable in part

  template <typename T>
  static PropertyValue scalar(const T& value) {
    PropertyValue v;
    v.bytes.resize(sizeof(T));
    std::memcpy(v.bytes.data(), &value, sizeof(T));
    return v;
  }
  template <typename T>
  static PropertyValue array(const std::vector<T>& values) {
    PropertyValue v;
    v.bytes.resize(sizeof(T) * values.size());
    if (!values.empty()) std::memcpy(v.bytes.data(), values.data(), v.bytes.size());
    v.elementSize = sizeof(T);
    return v;
  }
};

struct World::IOProc {
  IOProcID id = 0;
  IOBlock block;
  bool started = false;                   // mutex_
  std::vector<std::uint32_t> inputOn;     // mutex_; one flag per input stream
  std::vector<std::uint32_t> outputOn;    // mutex_; one flag per output stream
};

struct World::Stream {
  ObjectID id = 0;
  ObjectID device = 0;
  bool input = false;
  int channels = 0;
  std::uint32_t startingChannel = 1;
  std::uint32_t latencyFrames = 0;
};

struct World::Process {
  ObjectID id = 0;
  std::int32_t pid = 0;
  std::string name;
  std::string bundleID;
  int source = -1;                        // index into sources_, -1 for this process
};

struct World::Tap {
  ObjectID id = 0;
  TapDescription description;
  ObjectID device = 0;                    // the tapped device
  int channels = 0;                       // channels of the tapped stream
};

struct World::Device {
  ObjectID id = 0;
  bool alive = true;                      // mutex_
  bool aggregate = false;
  Rig::Device spec;                       // name, streams, latencies; for aggregates made up
  std::vector<ObjectID> outputStreams;
  std::vector<ObjectID> inputStreams;
  std::shared_ptr<ClockDomain> clock;

  // Written properties (mutex_).
  std::vector<std::uint32_t> layout;
  std::uint32_t layoutTag = kLayoutTagUseChannelDescriptions;
  std::optional<std::array<std::uint32_t, 2>> stereoPair;
  bool layoutWritten = false;             // written properties persist
  bool stereoPairWritten = false;
  double pendingRate = 0;                 // a late rate change, effective at pendingRateAt
  Clock::HostNs pendingRateAt = 0;

  // Aggregate devices (mutex_).
  std::vector<ObjectID> taps;
  bool tapAutoStart = false;

  // Faults (mutex_).
  Clock::HostNs vanishAt = -1;
  Clock::HostNs inputStopsAt = -1;
  bool inputStopped = false;
  bool stalled = false;                   // its cycles call no block (World::stallDevice)

  std::vector<std::shared_ptr<IOProc>> procs;   // mutex_

  // Cycles.
  std::shared_ptr<CycleRunner> runner = std::make_shared<CycleRunner>();  // mutex_; the current one
  std::vector<pid_t> abandonedThreads;    // mutex_; threads of the runners abandoned in a block
  std::int64_t position = 0;              // cycle: sample time at which the next cycle is due
  std::unique_ptr<OutputHistory> played;  // what the outputs played (physical devices)
  std::unique_ptr<OutputHistory> recorded;  // what the inputs delivered

  // How the cycles kept time: written by the thread running them, read by anyone.
  struct Counters {
    std::atomic<std::uint64_t> cycles{0}, late{0}, roomWaits{0}, skipped{0};
    std::atomic<std::int64_t> latestNs{0}, longestRoomWaitNs{0};
  } counters;

  // Pacer (paced mode only); its thread is the current runner's.
  std::mutex pacerMutex;
  std::condition_variable pacerWake;
  bool pacerStop = false;                 // pacerMutex

  int outputChannels() const { return spec.output.channels(); }
  int inputChannels() const { return spec.input.channels(); }
};

}  // namespace ambio::platform::hw
