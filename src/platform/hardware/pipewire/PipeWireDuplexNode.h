#pragma once
// The application's node for one device: a pw_filter whose output ports feed the device's
// playback ports, whose input ports read the device's capture ports, and whose tap ports read
// the capture sink's monitor. One graph cycle runs, in this order: the capture procedures (an
// aggregate's, with the tap ports' samples), then the device's own procedures (with the input
// ports' samples and the output buffers), so what the tap hears in a cycle is rendered in the
// same cycle. Ports are made when the node is; nothing links them but the backend.
//
// Threads: create/destroy and the set-up calls on the loop thread or with the loop locked;
// publish* from any thread (the previous set stays valid until the caller has waited for the
// data thread); process runs on PipeWire's real-time data thread.
#include <pipewire/filter.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/hardware/HardwareTypes.h"
#include "platform/hardware/pipewire/PipeWireClockAnchor.h"

namespace ambio::platform::hw::pipewire {

class PipeWireDuplexNode {
 public:
  static constexpr std::uint32_t kMaxFrames = 8192;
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
  // Time spent in the last cycle and the longest one, in nanoseconds (benchmarks).
  std::int64_t lastCycleNs() const { return lastCycleNs_.load(std::memory_order_relaxed); }

 private:
  struct Port {};
  static void onProcess(void* data, spa_io_position* position);
  void process(spa_io_position* position) noexcept;
  void runCapture(const TimeStamp& now, const TimeStamp& inTime, const TimeStamp& outTime, std::uint32_t n) noexcept;
  void runDevice(const TimeStamp& now, const TimeStamp& inTime, const TimeStamp& outTime, std::uint32_t n) noexcept;
  void catchUp(const PipeWireClockAnchor::Value& v) noexcept;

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
  std::uint64_t nextPosition_ = 0;  // real-time thread: device time where the next cycle starts
  std::int64_t offset_ = 0;         // real-time thread: device time minus the graph's position
  bool silentInputs_ = false;       // real-time thread: catching up, the ports are not read
  // Scratch for the real-time thread, sized once: interleaved frames.
  std::vector<float> tapFrames_, inFrames_, inCopy_, outFrames_, mix_;
  std::vector<std::byte> inList_, outList_;
};

}  // namespace ambio::platform::hw::pipewire
