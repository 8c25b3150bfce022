// The output engine's main-thread side: creation, start and stop, the values handed to the
// render cycle, and the status read back. The render cycle itself is OutputEngineRender.cpp.
#include "audio/engine/OutputEngine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "audio/devices/HAL.h"
#include "audio/engine/OutputEngineRenderState.h"
#include "audio/render/RenderDSP.h"

namespace ambio {
namespace {

std::vector<std::vector<double>> flattenSections(const std::vector<std::vector<Biquad>>& biquads) {
  std::vector<std::vector<double>> out;
  out.reserve(biquads.size());
  for (const auto& list : biquads) {
    std::vector<double> flat;
    const std::size_t count = std::min<std::size_t>(list.size(), OutputEngine::kMaxSections);
    flat.reserve(count * 5);
    for (std::size_t k = 0; k < count; ++k)
      flat.insert(flat.end(), {list[k].b0, list[k].b1, list[k].b2, list[k].a1, list[k].a2});
    out.push_back(std::move(flat));
  }
  return out;
}

template <typename T, typename Fn>
std::vector<T> column(const std::vector<OutputEngine::Chain::Channel>& channels, Fn&& field) {
  std::vector<T> out;
  out.reserve(channels.size());
  for (const auto& c : channels) out.push_back(field(c));
  return out;
}

std::string statusText(hw::Status status) { return std::to_string(static_cast<std::int32_t>(status)); }

// Turns every input stream of an I/O callback off; failures are ignored.
void switchInputStreamsOff(hw::ObjectID device, hw::IOProcID proc) {
  const auto address = HAL::address(hw::kPropIOProcStreamUsage, hw::kScopeInput);
  std::uint32_t size = 0;
  if (hw::getPropertyDataSize(device, address, 0, nullptr, size) != hw::kNoError) return;
  std::vector<std::byte> storage(std::max<std::size_t>(size, hw::StreamUsage::sizeFor(1)));
  auto* usage = reinterpret_cast<hw::StreamUsage*>(storage.data());
  usage->ioProc = proc;
  if (hw::getPropertyData(device, address, 0, nullptr, size, storage.data()) != hw::kNoError) return;
  if (usage->numberStreams == 0) return;
  for (std::uint32_t s = 0; s < usage->numberStreams; ++s) usage->streamIsOn[s] = 0;
  hw::setPropertyData(device, address, 0, nullptr, size, storage.data());
}

}  // namespace

// ---- Chain ----------------------------------------------------------------------------------

OutputEngine::Chain::Chain(std::vector<Channel> channels, std::optional<std::vector<RenderRouting::Tap>> taps)
    : outChannels(static_cast<std::int64_t>(channels.size())),
      active(column<bool>(channels, [](const Channel& c) { return c.active; })),
      biquads(column<std::vector<Biquad>>(channels, [](const Channel& c) { return c.biquads; })),
      gains(column<float>(channels, [](const Channel& c) { return c.gain; })),
      delays(column<std::int64_t>(channels,
                                  [](const Channel& c) { return std::clamp<std::int64_t>(c.delay, 0, kMaxDelaySamples); })),
      mutes(column<bool>(channels, [](const Channel& c) { return c.mute; })),
      plugins(column<Inserts>(channels, [](const Channel& c) { return c.plugins; })),
      monitor(std::move(taps)),
      monitorChannels(monitor ? RenderRouting::monitorChannels(*monitor) : std::vector<std::int64_t>{}),
      sectionCoeffs(flattenSections(biquads)) {}

std::shared_ptr<const OutputEngine::Chain> OutputEngine::Chain::passthrough(std::int64_t n) {
  return std::make_shared<const Chain>(std::vector<Channel>(static_cast<std::size_t>(std::max<std::int64_t>(n, 0))),
                                       std::nullopt);
}

// ---- Measurement ----------------------------------------------------------------------------

namespace {
std::int64_t measurementTotal(const std::vector<float>& signal, const std::vector<OutputEngine::Measurement::Entry>& entries) {
  const auto length = static_cast<std::int64_t>(signal.size());
  if (entries.empty()) return length;
  std::int64_t latest = entries.front().start;
  for (const auto& e : entries) latest = std::max(latest, e.start);
  return length + latest;
}
}  // namespace

OutputEngine::Measurement::Measurement(std::vector<float> signal_, std::vector<Entry> entries_, bool loop_)
    : signal(std::move(signal_)),
      entries(std::move(entries_)),
      total(measurementTotal(signal, entries)),
      loop(loop_) {}

double OutputEngine::Measurement::startSample() const {
  std::lock_guard guard(lock_);
  return startSample_;
}

std::uint64_t OutputEngine::Measurement::startHost() const {
  std::lock_guard guard(lock_);
  return startHost_;
}

bool OutputEngine::Measurement::done() const {
  std::lock_guard guard(lock_);
  return done_;
}

// ---- Engine ---------------------------------------------------------------------------------

OutputEngine::OutputEngine()
    : chain_(Chain::passthrough(0)),
      capBuf_(new float[static_cast<std::size_t>(kCaptureFrames) * kMaxChannels]()),
      ownedCycle_(std::make_unique<RenderState>()) {
  cycle_.store(ownedCycle_.get(), std::memory_order_release);
}

OutputEngine::~OutputEngine() {
  stop();
  // The capture callback writes into this engine's ring: it must be gone before the engine
  // is, so the teardown runs now rather than after the engine has been freed.
  alive_.reset();
  captureQueue_.sync([this] { teardownCapture(); });
  releaseRetired();
  // A thread still stuck in an abandoned cycle touches its state and the chain's insert when it
  // comes back: those outlive the engine.
  for (auto& a : abandoned_) {
    if (a.state->left.load(std::memory_order_acquire)) continue;
    (void)a.state.release();
    (void)new std::shared_ptr<const Chain>(std::move(a.chain));
  }
}

void OutputEngine::start(const std::string& uid, bool captureSystem) {
  stop();
  deviceUID_ = uid;
  {
    std::lock_guard guard(statsLock_);
    stats_.lastError.reset();
    stats_.capture = CaptureState::Kind::off;
    stats_.captureMessage.reset();
  }
  const auto fail = [this](std::string sentence) {
    auto message = std::make_shared<const std::string>(std::move(sentence));
    std::lock_guard guard(statsLock_);
    stats_.lastError = std::move(message);
  };

  const auto dev = HAL::deviceWithUID(QString::fromStdString(uid));
  if (!dev) return fail("No se encuentra la interfaz de audio");

  const double rate = HAL::nominalSampleRate(*dev).value_or(0.0);
  if (std::abs(rate - kSampleRate) >= 1.0)
    return fail("La interfaz está a " + std::to_string(static_cast<std::int64_t>(std::trunc(rate))) +
                " Hz; configúrala a 48000 Hz");

  outDevice_ = *dev;
  hw::IOProcID proc = 0;
  // The block holds the engine without owning it: stop() closes its gate, and destroys the
  // callback synchronously, before the engine can go away. Once the gate is closed the block
  // touches nothing but the gate, so a call that comes after all (a thread that was stuck in a
  // plug-in) finds nothing to do.
  gate_ = std::make_shared<CycleGate>();
  const hw::Status created = hw::createIOProc(
      outDevice_,
      [this, gate = gate_](const hw::TimeStamp&, const hw::BufferList*, const hw::TimeStamp&, hw::BufferList* out,
                           const hw::TimeStamp& outTime) {
        const std::uint64_t entered = gate->enter();
        if (!entered) return;
        if (out) render(*out, outTime);
        gate->leave(entered);
      },
      proc);
  if (created != hw::kNoError || proc == 0) return fail("No se pudo abrir la salida (" + statusText(created) + ")");
  outProc_ = proc;

  switchInputStreamsOff(outDevice_, proc);
  const hw::Status started = hw::startDevice(outDevice_, proc);
  const std::int64_t channels = HAL::channelCount(outDevice_, hw::kScopeOutput);
  auto startError = started == hw::kNoError
                        ? nullptr
                        : std::make_shared<const std::string>("No se pudo iniciar la salida (" + statusText(started) + ")");
  {
    std::lock_guard guard(statsLock_);
    stats_.running = started == hw::kNoError;
    stats_.outChannels = channels;
    if (startError) stats_.lastError = std::move(startError);
  }

  if (captureSystem) {
    const std::int64_t startGeneration = generation();
    setCaptureState(CaptureState::starting());
    captureQueue_.async([this, weak = std::weak_ptr<int>(alive_), uid, startGeneration] {
      if (weak.expired()) return;
      setupCapture(uid, startGeneration);
    });
  }
}

void OutputEngine::stop() {
  {
    std::lock_guard guard(lock_);
    ++generation_;
  }
  captureQueue_.async([this, weak = std::weak_ptr<int>(alive_)] {
    if (weak.expired()) return;
    teardownCapture();
  });
  if (outProc_) {
    closeGate();
    // A cycle abandoned without a fresh thread is still on the device's only thread: stopping the
    // device would wait for it. The block is left to its closed gate instead.
    if (!renderStuckForGood()) {
      hw::stopDevice(outDevice_, *outProc_);
      hw::destroyIOProc(outDevice_, *outProc_);
    }
    outProc_.reset();
  }
  gate_.reset();
  stuckForGood_ = nullptr;
  std::lock_guard guard(statsLock_);
  stats_.running = false;
  stats_.capture = CaptureState::Kind::off;
  stats_.captureMessage.reset();
  // Nothing plays any more: the meters must fall, not hold the last cycle's levels.
  stats_.peaksDb.fill(RenderDSP::kSilenceDb);
}

// ---- values handed to the render cycle ------------------------------------------------------

void OutputEngine::setChain(std::shared_ptr<const Chain> chain) {
  {
    std::lock_guard guard(lock_);
    std::swap(chain_, chain);
  }
  // The replaced chain may still be in the render cycle's hands; it is freed later, here.
  if (chain) retiredChains_.push_back(std::move(chain));
  releaseRetired();
}

void OutputEngine::setVolume(float volume) {
  std::lock_guard guard(lock_);
  volume_ = volume;
}

void OutputEngine::setMuted(bool muted) {
  std::lock_guard guard(lock_);
  muted_ = muted;
}

void OutputEngine::setTest(std::int64_t channel, float gain) {
  std::lock_guard guard(lock_);
  testChannel_ = channel;
  testGain_ = gain;
}

void OutputEngine::beginMeasuring() {
  std::shared_ptr<Measurement> previous;
  {
    std::lock_guard guard(lock_);
    measuring_ = true;
    // A measurement left from an earlier run must not play again: silence until the next is set.
    std::swap(measurement_, previous);
  }
  if (previous) retiredMeasurements_.push_back(std::move(previous));
  releaseRetired();
}

void OutputEngine::setMeasurement(std::shared_ptr<Measurement> measurement) {
  {
    std::lock_guard guard(lock_);
    std::swap(measurement_, measurement);
  }
  if (measurement) retiredMeasurements_.push_back(std::move(measurement));
  releaseRetired();
}

void OutputEngine::endMeasuring() {
  std::shared_ptr<Measurement> previous;
  {
    std::lock_guard guard(lock_);
    measuring_ = false;
    std::swap(measurement_, previous);
    resetChainState_ = true;
  }
  if (previous) retiredMeasurements_.push_back(std::move(previous));
  releaseRetired();
}

bool OutputEngine::isMeasuring() const {
  std::lock_guard guard(lock_);
  return measuring_;
}

void OutputEngine::releaseRetired() {
  releaseAbandoned();
  if (retiredChains_.empty() && retiredMeasurements_.empty()) return;
  const Chain* heldChain;
  const Measurement* heldMeasurement;
  {
    std::lock_guard guard(lock_);
    heldChain = renderChain_.get();
    heldMeasurement = renderMeasurement_.get();
  }
  // Neither is current any more, so the render cycle can only still hold the one it took last;
  // the rest are freed here, outside the lock.
  std::erase_if(retiredChains_, [&](const auto& c) { return c.get() != heldChain; });
  std::erase_if(retiredMeasurements_, [&](const auto& m) { return m.get() != heldMeasurement; });
}

// ---- liveness -------------------------------------------------------------------------------

const RenderInsert* OutputEngine::pluginInCall() const {
  const RenderState& state = *cycle_.load(std::memory_order_acquire);
  const std::uint64_t call = state.pluginCall.load(std::memory_order_acquire);
  if (call == 0 || call == RenderState::kAbandoned) return nullptr;
  return state.pluginInCall.load(std::memory_order_relaxed);
}

// The stuck thread is in the middle of a cycle, inside a plug-in's process(); it proves it is
// still there as long as the call's number stays in `pluginCall`. Taking the number away
// (compare and swap) settles who goes on: either the call came back first and its thread goes on
// as if nothing happened, or it finds the number gone once back and leaves the cycle without
// touching anything more, whatever it held (the state, the chain, the device's buffers).
OutputEngine::Takeover OutputEngine::abandonStuckRender() {
  stuckDeclared_.store(false, std::memory_order_relaxed);
  RenderState* state = cycle_.load(std::memory_order_acquire);
  const std::uint64_t call = state->pluginCall.load(std::memory_order_acquire);
  if (call == 0 || call == RenderState::kAbandoned) return Takeover::nothingStuck;
  // Read while the call is under way, before it is taken: as it is still under way when taken,
  // this is the insert of that call and the cycle it belongs to.
  RenderInsert* insert = state->pluginInCall.load(std::memory_order_relaxed);
  const std::uint64_t cycle = gate_ ? gate_->inside() : 0;
  // Skipped from now on; cleared again by its thread when the call comes back.
  if (insert) insert->stuck.store(true, std::memory_order_release);
  std::uint64_t expected = call;
  if (!state->pluginCall.compare_exchange_strong(expected, RenderState::kAbandoned, std::memory_order_acq_rel)) {
    if (insert) insert->stuck.store(false, std::memory_order_release);
    return Takeover::nothingStuck;  // it came back just now
  }
  auto fresh = std::make_unique<RenderState>();
  fresh->carryOn(*state);
  Abandoned left{std::move(ownedCycle_), nullptr};
  {
    std::lock_guard guard(lock_);
    left.chain = renderChain_;  // the stuck cycle's, which its thread still walks
  }
  ownedCycle_ = std::move(fresh);
  cycle_.store(ownedCycle_.get(), std::memory_order_release);
  abandoned_.push_back(std::move(left));
  if (cycle) gate_->release(cycle);

  const hw::Status taken =
      outProc_ ? hw::abandonStuckCycle(outDevice_, *outProc_, state->cycleSample) : hw::kUnsupportedOperationError;
  if (taken == hw::kNoError) return Takeover::freshThread;
  // Not inside that cycle any more: it came back meanwhile and plays on with the fresh state.
  if (taken == hw::kIllegalOperationError) return Takeover::nothingStuck;
  stuckForGood_ = state;
  return Takeover::refused;
}

bool OutputEngine::renderStuckForGood() const {
  return stuckForGood_ && !stuckForGood_->left.load(std::memory_order_acquire);
}

std::size_t OutputEngine::abandonedCyclesInUse() const {
  return static_cast<std::size_t>(std::count_if(abandoned_.begin(), abandoned_.end(), [](const Abandoned& a) {
    return !a.state->left.load(std::memory_order_acquire);
  }));
}

// A cycle in progress is waited for, as stopping the device would wait for it, but only while it
// runs: one held inside a plug-in is abandoned as soon as the hang watch declares it stuck (the
// watch tells from its own thread, since this one is busy here), and is not waited for.
void OutputEngine::closeGate() {
  if (!gate_) return;
  while (!gate_->tryClose()) {
    if (stuckDeclared_.load(std::memory_order_acquire)) {
      abandonStuckRender();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

void OutputEngine::releaseAbandoned() {
  for (auto& a : abandoned_) {
    if (!a.chain || !a.state->left.load(std::memory_order_acquire)) continue;
    a.state->freeBuffers();
    a.chain.reset();
  }
}

// ---- values read back -----------------------------------------------------------------------

OutputEngine::Stats OutputEngine::stats() const {
  RawStats raw;
  {
    std::lock_guard guard(statsLock_);
    raw = stats_;
  }
  Stats out;
  out.running = raw.running;
  switch (raw.capture) {
    case CaptureState::Kind::failed: out.capture = CaptureState::failed(raw.captureMessage ? *raw.captureMessage : ""); break;
    case CaptureState::Kind::off: out.capture = CaptureState::off(); break;
    case CaptureState::Kind::starting: out.capture = CaptureState::starting(); break;
    case CaptureState::Kind::waiting: out.capture = CaptureState::waiting(); break;
    case CaptureState::Kind::active: out.capture = CaptureState::active(); break;
  }
  out.outChannels = raw.outChannels;
  out.channelPeaksDb.assign(raw.peaksDb.begin(), raw.peaksDb.begin() + raw.peakCount);
  if (raw.lastError) out.lastError = *raw.lastError;
  out.clippedSamples = clippedSamples_.load(std::memory_order_relaxed);
  return out;
}

void OutputEngine::dropPeaks() {
  std::lock_guard guard(statsLock_);
  stats_.peaksDb.fill(RenderDSP::kSilenceDb);
}

void OutputEngine::clearLastError() {
  std::shared_ptr<const std::string> previous;
  std::lock_guard guard(statsLock_);
  std::swap(stats_.lastError, previous);
}

std::int64_t OutputEngine::generation() const {
  std::lock_guard guard(lock_);
  return generation_;
}

OutputEngine::Controls OutputEngine::controls() const {
  std::lock_guard guard(lock_);
  return {chain_, volume_, muted_, testChannel_, testGain_, measuring_, measurement_, resetChainState_};
}

// ---- capture ring ---------------------------------------------------------------------------

void OutputEngine::resetCaptureRing(std::int64_t channels) {
  std::lock_guard guard(ringLock_);
  capW_ = 0;
  capR_ = 0;
  capChannels_ = std::clamp<std::int64_t>(channels, 0, kMaxChannels);
  capCalls_ = 0;
  capPrimed_ = false;
  ++capEpoch_;
}

std::int64_t OutputEngine::captureCalls() const {
  std::lock_guard guard(ringLock_);
  return capCalls_;
}

void OutputEngine::setCaptureState(CaptureState state) {
  auto message = state.kind() == CaptureState::Kind::failed ? std::make_shared<const std::string>(state.message())
                                                            : nullptr;
  std::lock_guard guard(statsLock_);
  stats_.capture = state.kind();
  std::swap(stats_.captureMessage, message);
}

OutputEngine::RingPositions OutputEngine::ringPositions() const {
  std::lock_guard guard(ringLock_);
  return {capW_, capR_, capChannels_, capCalls_, capPrimed_};
}

void OutputEngine::setRingPositions(const RingPositions& p) {
  std::lock_guard guard(ringLock_);
  capW_ = p.capW;
  capR_ = p.capR;
  capChannels_ = p.capChannels;
  capCalls_ = p.capCalls;
  capPrimed_ = p.capPrimed;
}

}  // namespace ambio
