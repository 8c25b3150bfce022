#pragma once
// The output engine: everything that runs at audio rate on the one interface the system
// drives. It owns the output I/O callback and its render cycle (OutputEngineRender.cpp), the
// capture ring that the system-audio capture fills, the pink-noise test signal, the playback
// of calibration measurements and the level meters.
//
// Threads: the main thread creates, starts and stops the engine and hands it a chain and a
// few values under `lock_`; the device's real-time thread runs the render cycle; the serial
// queue "ambio.capture" runs the capture set-up, teardown and watchdog. Every real-time
// buffer is allocated once, here, when the engine is created.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine/CycleGate.h"
#include "audio/engine/RenderRouting.h"
#include "audio/eq/Biquad.h"
#include "audio/render/RenderInsert.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/hardware/AudioHardware.h"
#include "platform/sync/UnfairLock.h"

namespace ambio {

namespace hw = platform::hw;

class OutputEngine final {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kMaxChannels = 64;
  static constexpr int kMaxFrames = 8192;
  static constexpr int kMaxSections = 10;
  static constexpr int kDelayLineLength = 8192;
  static constexpr int kMaxDelaySamples = 4800;
  static constexpr int kCaptureFrames = 16384;
  static constexpr int kMeterFrames = 4800;

  // ---- records ----------------------------------------------------------------------------

  class CaptureState {
   public:
    enum class Kind { failed, off, starting, waiting, active };
    static CaptureState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static CaptureState off() { return {Kind::off, {}}; }
    static CaptureState starting() { return {Kind::starting, {}}; }
    static CaptureState waiting() { return {Kind::waiting, {}}; }
    static CaptureState active() { return {Kind::active, {}}; }
    CaptureState() = default;

    Kind kind() const { return kind_; }
    // The failure sentence; empty for the other states.
    const std::string& message() const { return message_; }
    friend bool operator==(const CaptureState& a, const CaptureState& b) {
      return a.kind_ == b.kind_ && (a.kind_ != Kind::failed || a.message_ == b.message_);
    }

   private:
    CaptureState(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_ = Kind::off;
    std::string message_;
  };

  struct Stats {
    bool running = false;
    CaptureState capture = CaptureState::off();
    std::int64_t outChannels = 0;
    std::vector<double> channelPeaksDb;  // per processed channel, -200 for silence
    std::optional<std::string> lastError;
    // Samples held to ±1.0 on their way to the device since the engine was made, as a
    // converter would clip them.
    std::int64_t clippedSamples = 0;
    friend bool operator==(const Stats&, const Stats&) = default;
  };

  // The immutable per-channel recipe of the render cycle. Built on the main thread, swapped
  // in whole; never edited afterwards.
  class Chain final {
   public:
    using Inserts = std::vector<std::shared_ptr<RenderInsert>>;
    struct Channel {
      bool active = false;
      std::vector<Biquad> biquads;
      float gain = 1.0f;
      std::int64_t delay = 0;
      bool mute = false;
      Inserts plugins;
    };

    Chain(std::vector<Channel> channels, std::optional<std::vector<RenderRouting::Tap>> monitor);
    // n channels, all inactive: everything passes unprocessed.
    static std::shared_ptr<const Chain> passthrough(std::int64_t n);

    const std::int64_t outChannels;
    const std::vector<bool> active;
    const std::vector<std::vector<Biquad>> biquads;
    const std::vector<float> gains;
    const std::vector<std::int64_t> delays;  // samples, 0 … 4800
    const std::vector<bool> mutes;
    const std::vector<Inserts> plugins;
    const std::optional<std::vector<RenderRouting::Tap>> monitor;
    const std::vector<std::int64_t> monitorChannels;

    // The render cycle's view of the sections: per channel, b0 b1 b2 a1 a2 of at most ten.
    const std::vector<std::vector<double>> sectionCoeffs;
  };

  // A calibration playback job, shared between the calibration workflow and the render cycle.
  class Measurement final {
   public:
    struct Entry {
      std::int64_t channel = 0;  // 0-based output channel
      std::int64_t start = 0;    // measurement sample at which the signal's first sample plays
      float gain = 1.0f;         // linear
      friend bool operator==(const Entry&, const Entry&) = default;
    };

    Measurement(std::vector<float> signal, std::vector<Entry> entries, bool loop);

    const std::vector<float> signal;
    const std::vector<Entry> entries;
    const std::int64_t total;
    const bool loop;

    // Device sample time of sample 0, -1 until rendered; its host time, 0 until then.
    double startSample() const;
    std::uint64_t startHost() const;
    bool done() const;

   private:
    friend class OutputEngine;
    friend struct RealtimeLockProbe;
    std::int64_t pos_ = 0;  // render only
    // Render only: the start stamp and the end, kept until `lock_` is free to publish them.
    double pendingStartSample_ = -1;
    std::uint64_t pendingStartHost_ = 0;
    bool pendingDone_ = false;
    mutable platform::UnfairLock lock_;
    double startSample_ = -1;
    std::uint64_t startHost_ = 0;
    bool done_ = false;
  };

  // ---- lifecycle --------------------------------------------------------------------------

  OutputEngine();
  // Stops output and tears the capture down before returning.
  ~OutputEngine();
  OutputEngine(const OutputEngine&) = delete;
  OutputEngine& operator=(const OutputEngine&) = delete;

  void start(const std::string& deviceUID, bool captureSystem);
  void stop();

  // Whether any process other than this one is playing to the interface with this UID.
  static bool othersPlaying(const std::string& uid);

  // ---- values handed to the render cycle (main thread) ------------------------------------

  void setChain(std::shared_ptr<const Chain> chain);
  void setVolume(float volume);
  void setMuted(bool muted);
  // channel is 0-based, -1 for off.
  void setTest(std::int64_t channel, float gain);

  // Measuring mode, for the calibration engine: from beginMeasuring on only measurements
  // play, silence until one is set (a measurement installed before is dropped); endMeasuring
  // returns to the programme from silent delay lines and filters.
  void beginMeasuring();
  void setMeasurement(std::shared_ptr<Measurement> measurement);
  void endMeasuring();
  bool isMeasuring() const;

  // Frees chains and measurements that were replaced and that the render cycle has let go
  // of. Called on every swap and by the coordinator's status tick.
  void releaseRetired();

  // ---- values read back -------------------------------------------------------------------

  Stats stats() const;
  void clearLastError();
  // Every peak to silence until the next meter report (the cycles stopped coming).
  void dropPeaks();
  hw::ObjectID outDevice() const { return outDevice_; }
  const std::optional<std::string>& deviceUID() const { return deviceUID_; }
  std::int64_t generation() const;

  // Snapshot of the values the render cycle reads under `lock_` (tests and diagnostics).
  struct Controls {
    std::shared_ptr<const Chain> chain;
    float volume;
    bool muted;
    std::int64_t testChannel;
    float testGain;
    bool measuring;
    std::shared_ptr<Measurement> measurement;
    bool resetChainState;
  };
  Controls controls() const;

  // ---- the render cycle (device thread) -----------------------------------------------

  void render(hw::BufferList& out, const hw::TimeStamp& outTime) noexcept;

  // ---- liveness: a cycle that stops coming, a cycle a plug-in holds ------------------------

  // Render cycles begun since the engine was made (any thread). A count that stands still while
  // the output runs means the device stopped calling, or a cycle is held inside a plug-in.
  std::uint64_t renderCycles() const { return renderCycles_.load(std::memory_order_relaxed); }
  // The insert whose process() the render cycle is inside now, null when none (any thread; it may
  // have returned by the time the caller looks at it).
  const RenderInsert* pluginInCall() const;

  // A plug-in's render call does not come back (the hang watch says so). When the render cycle is
  // still inside a plug-in's call, that cycle is abandoned: its thread touches nothing of the
  // engine once back, the insert is skipped until then, the next cycles run on fresh render state
  // (delay lines and filters from silence), and the device is asked to run them from a fresh
  // thread (hw::abandonStuckCycle). Main thread; never waits for the stuck thread.
  enum class Takeover {
    nothingStuck,  // no plug-in call under way, or it came back: nothing to do
    freshThread,   // a fresh thread runs the device's cycles
    refused,       // the device cannot take its cycles over: silent until the call comes back
  };
  Takeover abandonStuckRender();
  // A cycle was abandoned, no fresh thread took the device's cycles over, and the call has not
  // come back: nothing plays on this start until it does.
  bool renderStuckForGood() const;
  // Abandoned cycles whose thread has not come back yet.
  std::size_t abandonedCyclesInUse() const;
  // Any thread (the hang watch's): a render call has been declared stuck. A stop under way that
  // waits for the cycle in progress then abandons it instead of waiting for ever.
  void renderDeclaredStuck() noexcept { stuckDeclared_.store(true, std::memory_order_release); }

  // ---- capture ring and capture queue ------------------------------------------------------

  platform::SerialQueue& captureQueue() { return captureQueue_; }
  // Copies one capture callback's audio (the last buffer of the list) into the ring.
  void captureIn(const hw::BufferList& in) noexcept;
  // Starts the ring afresh for a capture of the given channel count (0 stops reading).
  void resetCaptureRing(std::int64_t channels);
  std::int64_t captureCalls() const;
  void setCaptureState(CaptureState state);
  // The aggregate device the capture reads, 0 when none; on the capture queue only.
  hw::ObjectID captureDevice() const { return aggregateID_; }

  // Ring positions, for tests of the reader: writer at capW, reader at capR.
  struct RingPositions {
    std::int64_t capW, capR, capChannels, capCalls;
    bool capPrimed;
  };
  RingPositions ringPositions() const;
  void setRingPositions(const RingPositions& positions);

 private:
  friend struct RealtimeLockProbe;  // tests of the real-time lock rule hold the locks

  // stats_ as the render cycle can write it without allocating: a fixed peak array, and the
  // sentences as shared immutable strings that only the main thread and the capture queue make.
  struct RawStats {
    bool running = false;
    CaptureState::Kind capture = CaptureState::Kind::off;
    std::shared_ptr<const std::string> captureMessage;
    std::int64_t outChannels = 0;
    int peakCount = 0;
    std::array<double, kMaxChannels> peaksDb{};
    std::shared_ptr<const std::string> lastError;
  };

  void setupCapture(const std::string& uid, std::int64_t generation);
  void teardownCapture();
  // Schedules one watchdog check a second from now.
  void watch(std::int64_t generation, const std::string& uid, std::int64_t lastCalls, int stuckSeconds);
  // Writes the capture state only while `generation` is still the current start.
  bool setCaptureStateIfCurrent(std::int64_t generation, CaptureState state);

  struct RenderState;

  // render steps, each on the state the cycle took as it began
  void playMeasurement(hw::BufferList& out, const hw::TimeStamp& outTime, Measurement* m) noexcept;
  static void publishMeasurement(Measurement& m) noexcept;
  void readCapture(RenderState& state, int frames, int C) noexcept;
  static void foldDown(RenderState& state, const Chain& chain, int frames, int C) noexcept;
  static void playTestNoise(RenderState& state, std::int64_t T, float testGain, int frames, int C) noexcept;
  // False when the cycle was abandoned inside a plug-in's call: the caller leaves at once.
  static bool runChains(RenderState& state, const Chain& chain, int frames, int C) noexcept;
  static bool runChannel(RenderState& state, const Chain& chain, int l, int frames) noexcept;
  void masterAndMeters(RenderState& state, float target, int frames, int C) noexcept;
  static void writeOutput(RenderState& state, hw::BufferList& out, int frames, int C) noexcept;
  void reportMeters(RenderState& state, int frames, int C) noexcept;

  // stop(): the cycle in progress ends, or is abandoned once declared stuck; then no cycle enters.
  void closeGate();
  // Frees the buffers of abandoned states whose thread has left them.
  void releaseAbandoned();

  // ---- main thread ----
  std::optional<std::string> deviceUID_;
  hw::ObjectID outDevice_ = 0;
  std::optional<hw::IOProcID> outProc_;
  // The gate of the current start's I/O block (its block holds it too).
  std::shared_ptr<CycleGate> gate_;
  std::vector<std::shared_ptr<const Chain>> retiredChains_;
  std::vector<std::shared_ptr<Measurement>> retiredMeasurements_;

  // ---- capture queue ----
  hw::ObjectID tapID_ = 0;
  hw::ObjectID aggregateID_ = 0;
  std::optional<hw::IOProcID> capProc_;

  // ---- under lock_ ----
  mutable platform::UnfairLock lock_;
  std::int64_t generation_ = 0;
  std::shared_ptr<const Chain> chain_;
  float volume_ = 1.0f;
  bool muted_ = false;
  std::int64_t testChannel_ = -1;
  float testGain_ = 0.0f;
  bool measuring_ = false;
  std::shared_ptr<Measurement> measurement_;
  bool resetChainState_ = false;
  // What the render cycle holds during its cycle; the main thread frees a replaced chain or
  // measurement only once it is no longer held here, so nothing is freed on the device thread.
  std::shared_ptr<const Chain> renderChain_;
  std::shared_ptr<Measurement> renderMeasurement_;

  // ---- under ringLock_ ----
  mutable platform::UnfairLock ringLock_;
  std::int64_t capW_ = 0, capR_ = 0, capChannels_ = 0, capCalls_ = 0;
  // Counts fresh starts of the ring, so a render cycle that straddles one writes back no
  // position from before it.
  std::int64_t capEpoch_ = 0;
  bool capPrimed_ = false;
  std::unique_ptr<float[]> capBuf_;  // kCaptureFrames × 64

  // ---- render only ----
  // The render cycle's buffers and running values, touched by nothing else; defined in
  // OutputEngineRenderState.h, which only the engine's own files include. Each cycle takes the
  // state cycle_ points at as it begins; the main thread owns it and replaces it when a cycle is
  // abandoned.
  std::atomic<RenderState*> cycle_{nullptr};
  std::unique_ptr<RenderState> ownedCycle_;
  // Abandoned states and the chain their cycle ran, kept while their thread may still be in
  // them; the state itself is never freed while the engine lives, since a late thread may still
  // look at its atomics. The last one when no fresh thread took over.
  struct Abandoned {
    std::unique_ptr<RenderState> state;
    std::shared_ptr<const Chain> chain;
  };
  std::vector<Abandoned> abandoned_;
  RenderState* stuckForGood_ = nullptr;
  std::atomic<bool> stuckDeclared_{false};
  std::atomic<std::uint64_t> renderCycles_{0};

  // ---- written by the render cycle, read by any thread ----
  std::atomic<std::int64_t> clippedSamples_{0};

  // ---- under statsLock_ ----
  mutable platform::UnfairLock statsLock_;
  RawStats stats_;

  // Queued capture work gives up once this is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Destroyed first, while everything its queued work may touch still exists.
  platform::SerialQueue captureQueue_{"ambio.capture"};
};

}  // namespace ambio
