#pragma once
// The application's node for one device: a pw_filter whose output ports feed the device's
// playback ports, whose input ports read the device's capture ports, and whose tap ports read
// the capture sink's monitor. A graph cycle is run in blocks of at most kBlockFrames, each in
// this order: the capture procedures (an aggregate's, with the tap ports' samples), then the
// device's own procedures (with the input ports' samples and the output buffers). What the tap
// hears is rendered within the same cycle, one block later whatever the graph's cycle: the
// render primes its capture ring with two blocks and reads the older. Ports are made when the
// node is; nothing links them but the backend.
//
// Latency: the node reads the latency the graph reports beyond its ports (downstream of its
// outputs, upstream of its inputs).
//
// Threads: create/destroy and the set-up calls on the loop thread or with the loop locked;
// publish* from any thread (the previous set stays valid until the caller has waited for the
// data thread); process runs on PipeWire's real-time data thread.
#include <pipewire/filter.h>

#include <spa/param/latency-utils.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hardware/HardwareTypes.h"
#include "platform/hardware/pipewire/PipeWireClockAnchor.h"
#include "platform/hardware/pipewire/PipeWireTimeline.h"

namespace ambio::platform::hw::pipewire {

class PipeWireDuplexNode {
 public:
  static constexpr std::uint32_t kMaxFrames = 8192;
  // The procedures' block: the latency the tap adds, the same at every graph cycle from 64
  // frames up (a cycle shorter than this is one block).
  static constexpr std::uint32_t kBlockFrames = 64;
  static constexpr int kMaxProcs = 8;

  // The procedures the real-time thread calls; immutable once published.
  struct ProcSet {
    struct Entry {
      const IOBlock* block = nullptr;
      bool inputOn = true;
      bool outputOn = true;
    };
    int count = 0;
    Entry entries[kMaxProcs];
  };

  struct Spec {
    std::string nodeName;       // starts with kOwnNodePrefix
    std::string group;          // node.group shared with the device
    int outputs = 0;            // the device's playback channels
    int inputs = 0;             // the device's capture channels
    int taps = 0;               // the capture sink's channels (0: no tap ports)
    std::uint32_t latencyFrames = 512;
    std::uint32_t rate = 48000;
    std::int64_t hostOffsetNs = 0;  // platform host time minus CLOCK_MONOTONIC
  };

  PipeWireDuplexNode(pw_core* core, Spec spec);
  ~PipeWireDuplexNode();
  PipeWireDuplexNode(const PipeWireDuplexNode&) = delete;
  PipeWireDuplexNode& operator=(const PipeWireDuplexNode&) = delete;

  bool ok() const { return filter_ != nullptr; }
  const Spec& spec() const { return spec_; }
  // The node's global id once the server has it, else SPA_ID_INVALID.
  std::uint32_t nodeId() const;
  std::string outputPortName(int i) const { return "out_" + std::to_string(i + 1); }
  std::string inputPortName(int i) const { return "in_" + std::to_string(i + 1); }
  std::string tapPortName(int i) const { return "tap_" + std::to_string(i + 1); }

  // Installs new procedure sets; returns the ones they replace (free them only after waiting
  // for the data thread).
  std::unique_ptr<ProcSet> publishDeviceProcs(std::unique_ptr<ProcSet> procs);
  std::unique_ptr<ProcSet> publishCaptureProcs(std::unique_ptr<ProcSet> procs);
  // A device that has gone: its procedures are no longer called.
  void setDeviceAlive(bool alive) { alive_.store(alive, std::memory_order_release); }

  const PipeWireClockAnchor& clock() const { return anchor_; }
  // Cycles run so far (for tests and the watchdog).
  std::uint64_t cycles() const { return cycles_.load(std::memory_order_relaxed); }
  // Time spent in the last cycle, in nanoseconds (benchmarks).
  std::int64_t lastCycleNs() const { return lastCycleNs_.load(std::memory_order_relaxed); }

  // What the node's cycles have cost and missed since it was made (benchmarks, tests).
  struct Counters {
    std::uint64_t cycles = 0;        // cycles run
    std::uint64_t late = 0;          // of those, finished after the graph's next cycle was due
    std::uint64_t missedFrames = 0;  // frames of cycles the graph ran without the node
    std::uint64_t repeats = 0;       // cycles seen a second time (not run again)
    std::int64_t wallNs = 0;         // time in the node's cycles
    std::int64_t cpuNs = 0;          // the data thread's CPU time in them
    std::uint32_t lastFrames = 0;    // the length of the last cycle
  };
  Counters counters() const;

  // The latency the graph reports beyond the node's ports, in frames at `cycleFrames` and the
  // node's rate: downstream of the output ports (to the device's output) and upstream of the
  // input ports (from the device's input); the largest of the ports, 0 before any report.
  std::uint32_t outputLatencyFrames(std::uint32_t cycleFrames) const;
  std::uint32_t inputLatencyFrames(std::uint32_t cycleFrames) const;

 private:
  enum class PortKind : std::uint8_t { output, input, tap };
  struct PortTag {  // each port's user data
    PortKind kind;
    int index;
  };
  void* addPort(pw_direction direction, const std::string& name, PortKind kind, int index);
  static void onProcess(void* data, spa_io_position* position);
  static void onParamChanged(void* data, void* port, std::uint32_t id, const spa_pod* param);
  void latencyChanged(const PortTag& tag, const spa_latency_info& info);

  void process(spa_io_position* position) noexcept;
  void runBlocks(const PipeWireClockAnchor::Value& v, std::int64_t start, std::uint32_t n, bool missed) noexcept;
  void runCapture(const TimeStamp& t, const float* tap, std::uint32_t n) noexcept;
  void runDevice(const TimeStamp& t, const float* inFrames, float* mix, std::uint32_t n) noexcept;
  void writeOutputs(std::uint32_t n) noexcept;

  Spec spec_;
  pw_filter* filter_ = nullptr;
  spa_hook listener_{};
  std::vector<void*> outPorts_, inPorts_, tapPorts_;
  std::atomic<ProcSet*> deviceProcs_{nullptr};
  std::atomic<ProcSet*> captureProcs_{nullptr};
  std::atomic<bool> alive_{true};
  PipeWireClockAnchor anchor_;
  std::atomic<std::uint64_t> cycles_{0};
  std::atomic<std::int64_t> lastCycleNs_{0};
  std::atomic<std::uint64_t> late_{0}, missedFrames_{0}, repeats_{0};
  std::atomic<std::int64_t> wallNs_{0}, cpuNs_{0};
  std::atomic<std::uint32_t> lastFrames_{0};
  PipeWireTimeline timeline_;  // real-time thread
  // Scratch for the real-time thread, sized once: interleaved frames of a whole cycle.
  std::vector<float> tapFrames_, inFrames_, inCopy_, outFrames_, mix_;
  std::vector<float> silence_;  // one block of every port, never written
  std::vector<std::byte> inList_, outList_;

  // Loop thread (writes) and any thread (reads), under latencyMutex_: each port's report.
  mutable std::mutex latencyMutex_;
  std::vector<spa_latency_info> outLatency_, inLatency_;
};

}  // namespace ambio::platform::hw::pipewire
