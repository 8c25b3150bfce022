// The render cycle of the output engine.
//
// Real-time rules for everything in this file:
// - it runs on a device's real-time thread: no allocation, no freeing, no logging, no Qt, no
//   waiting on another thread;
// - every lock is only tried (RealtimeTry, UnfairLock.h), never waited for: a cycle that finds
//   one busy goes on without it. `lock_` is tried once per cycle, only to copy the values the
//   main thread hands over; when busy, the cycle plays with the values it took last (the render
//   state's `handed`, renderChain_, renderMeasurement_) and a reset request waits for the next
//   cycle. `ringLock_` at most twice, for the ring positions; when
//   busy the cycle plays no capture, or leaves the reader where it was (the next cycle reads
//   those frames again). A measurement's own `lock_` for its start stamp and done flag; when
//   busy they stay pending in the measurement and are published by a later cycle. `statsLock_`
//   at most once, for the meters; when busy the peaks go on gathering until a later cycle
//   reports them. No lock is taken while another is held;
// - the chain and the measurement of the cycle stay referenced in renderChain_ and
//   renderMeasurement_ until the next cycle replaces them, so the main thread frees them;
// - the render state (OutputEngineRenderState.h) is touched by nothing else; clippedSamples_ is
//   a lock-free atomic the cycle only adds to;
// - a cycle takes its state once, as it begins. Each plug-in call is numbered in the state before
//   it is made and taken back after (one store and one compare-and-swap); when the main thread
//   took the number meanwhile (OutputEngine::abandonStuckRender: the call did not come back for
//   seconds), the cycle was abandoned, a fresh state and maybe a fresh thread carry on, and this
//   thread leaves at once: it frees the insert for others, says it left, and touches nothing
//   else, neither the state, nor the chain, nor the device's buffers, nor any lock.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/engine/OutputEngine.h"
#include "audio/engine/OutputEngineRenderState.h"
#include "audio/render/RenderDSP.h"
#include "audio/render/RenderFilterBank.h"
#include "audio/render/RenderLayout.h"

namespace ambio {
namespace {

constexpr int kSlots = OutputEngine::kMaxChannels;  // channel slots per frame of ring and foldTmp
constexpr int kLanes = RenderFilterBank::kMaxLanes;
// Ring sizes are powers of two, so positions wrap with a mask instead of a division.
constexpr std::int64_t kCaptureMask = OutputEngine::kCaptureFrames - 1;
constexpr std::int64_t kLineMask = OutputEngine::kDelayLineLength - 1;
static_assert((OutputEngine::kCaptureFrames & kCaptureMask) == 0 && (OutputEngine::kDelayLineLength & kLineMask) == 0);

// The buffer list as the device hands it: interleaved 32-bit floats, one buffer per stream.
inline std::uint32_t bufferCount(const hw::BufferList& list) { return list.numberBuffers; }
inline const hw::AudioBuffer& bufferAt(const hw::BufferList& list, std::uint32_t i) { return list.buffers[i]; }
inline hw::AudioBuffer& bufferAt(hw::BufferList& list, std::uint32_t i) { return list.buffers[i]; }

// Calls visit(samples, channels, bufferFrames, firstChannel) for every buffer that has data and
// channels; each buffer is bounded by its own size, which may be shorter than the first one's.
template <typename Visit>
inline void forEachBuffer(hw::BufferList& out, std::int64_t frames, Visit&& visit) noexcept {
  std::int64_t offset = 0;
  for (std::uint32_t b = 0; b < bufferCount(out); ++b) {
    auto& buffer = bufferAt(out, b);
    const std::int64_t X = buffer.numberChannels;
    if (buffer.data && X > 0)
      visit(static_cast<float*>(buffer.data), X, std::min<std::int64_t>(frames, buffer.dataByteSize / (4 * X)), offset);
    offset += X;
  }
}

}  // namespace

void OutputEngine::render(hw::BufferList& out, const hw::TimeStamp& outTime) noexcept {
  renderCycles_.fetch_add(1, std::memory_order_relaxed);
  RenderState& state = *cycle_.load(std::memory_order_acquire);
  // Back from an abandoned cycle before its fresh state was in place: the next cycle takes it.
  if (state.pluginCall.load(std::memory_order_acquire) == RenderState::kAbandoned) return;
  state.cycleSample = outTime.sampleTime;
  // Channels and frames; a cycle the buffers cannot hold is not rendered at all.
  const std::uint32_t bufferTotal = bufferCount(out);
  if (bufferTotal == 0) return;
  std::int64_t cAll = 0;
  for (std::uint32_t b = 0; b < bufferTotal; ++b) cAll += bufferAt(out, b).numberChannels;
  const auto& first = bufferAt(out, 0);
  const std::uint32_t firstChannels = first.numberChannels == 0 ? 1 : first.numberChannels;
  const std::int64_t frames64 = first.dataByteSize / (4ull * firstChannels);
  if (cAll == 0 || frames64 == 0 || frames64 > kMaxFrames) return;
  const int frames = static_cast<int>(frames64);
  const int C = static_cast<int>(std::min<std::int64_t>(cAll, kMaxChannels));

  // Everything the main thread hands over, in one go: the measuring state and its measurement,
  // the reset request, the chain and the master and test values.
  bool reset = false;
  if (platform::RealtimeTry guard(lock_); guard) {
    reset = resetChainState_;
    resetChainState_ = false;
    state.handed.measuring = measuring_;
    renderMeasurement_ = measurement_;
    renderChain_ = chain_;
    state.handed.volume = volume_;
    state.handed.muted = muted_;
    state.handed.testChannel = testChannel_;
    state.handed.testGain = testGain_;
  }
  // Measuring: only the measurement plays; a reset taken now is dropped.
  if (state.handed.measuring) {
    playMeasurement(out, outTime, renderMeasurement_.get());
    return;
  }
  // A reset request: the programme starts again from silent delay lines and filters.
  if (reset) {
    std::fill_n(state.rings.get(), kMaxChannels * kDelayLineLength, 0.0f);
    std::fill_n(state.eqState.get(), kMaxChannels * kMaxSections * 2, 0.0);
  }
  const Chain* chain = renderChain_.get();
  const float volume = state.handed.volume, testGain = state.handed.testGain;
  const bool muted = state.handed.muted;
  const std::int64_t testChannel = state.handed.testChannel;
  // The programme: the system audio from the capture ring, folded down when the console listens
  // as another layout, and the test noise on its channel.
  for (int k = 0; k < C; ++k) std::fill_n(state.plane(k), frames, 0.0f);
  readCapture(state, frames, C);
  if (chain) foldDown(state, *chain, frames, C);
  playTestNoise(state, testChannel, testGain, frames, C);
  // Each channel's equaliser, plug-ins, gain and delay; the delay lines move on by the cycle.
  if (chain && !runChains(state, *chain, frames, C)) return;  // abandoned: touch nothing more
  state.ringPos = (state.ringPos + frames) & kLineMask;
  // The master volume and the meters' peaks, the device's buffers, the meters handed on.
  masterAndMeters(state, muted ? 0.0f : volume, frames, C);
  writeOutput(state, out, frames, C);
  reportMeters(state, frames, C);
}

void OutputEngine::playMeasurement(hw::BufferList& out, const hw::TimeStamp& outTime,
                                   Measurement* m) noexcept {
  const std::uint32_t bufferTotal = bufferCount(out);
  for (std::uint32_t b = 0; b < bufferTotal; ++b) {
    auto& buffer = bufferAt(out, b);
    if (buffer.data) std::memset(buffer.data, 0, buffer.dataByteSize);
  }
  if (!m) return;
  publishMeasurement(*m);
  if (!m->loop && m->pos_ >= m->total) return;
  const auto& first = bufferAt(out, 0);
  const std::int64_t frames = first.dataByteSize / (4ull * (first.numberChannels == 0 ? 1 : first.numberChannels));
  if (m->pos_ == 0) {
    m->pendingStartSample_ = outTime.sampleTime;
    m->pendingStartHost_ = outTime.hostTime;
  }
  const auto length = static_cast<std::int64_t>(m->signal.size());
  forEachBuffer(out, frames, [&](float* samples, std::int64_t X, std::int64_t bufferFrames, std::int64_t offset) {
    for (const auto& entry : m->entries) {
      if (entry.channel < offset || entry.channel >= offset + X) continue;
      const std::int64_t z = entry.channel - offset;
      for (std::int64_t j = 0; j < bufferFrames; ++j) {
        std::int64_t i = m->pos_ + j - entry.start;
        if (m->loop && i >= 0 && length > 0) i %= length;
        if (i >= 0 && i < length) samples[j * X + z] += m->signal[i] * entry.gain;
      }
    }
    RenderDSP::zeroNonFinite(samples, bufferFrames * X);
    if (const int beyond = RenderDSP::clipToFullScale(samples, bufferFrames * X))
      clippedSamples_.fetch_add(beyond, std::memory_order_relaxed);
  });
  m->pos_ += frames;
  if (m->loop) {
    m->pos_ = length > 0 ? m->pos_ % length : 0;
  } else if (m->pos_ >= m->total) {
    m->pendingDone_ = true;
  }
  publishMeasurement(*m);
}

void OutputEngine::publishMeasurement(Measurement& m) noexcept {
  if (m.pendingStartSample_ < 0 && !m.pendingDone_) return;
  platform::RealtimeTry guard(m.lock_);
  if (!guard) return;
  if (m.pendingStartSample_ >= 0) {
    m.startSample_ = m.pendingStartSample_;
    m.startHost_ = m.pendingStartHost_;
    m.pendingStartSample_ = -1;
  }
  if (m.pendingDone_) m.done_ = true;
  m.pendingDone_ = false;
}

void OutputEngine::readCapture(RenderState& state, int frames, int C) noexcept {
  std::int64_t w, r, channels, epoch;
  bool primed;
  {
    platform::RealtimeTry guard(ringLock_);
    if (!guard) return;
    w = capW_;
    r = capR_;
    channels = capChannels_;
    primed = capPrimed_;
    epoch = capEpoch_;
  }
  if (channels <= 0) return;
  std::int64_t avail = w - r;
  if (avail < 0) {  // a reader position from before a restart: start over from the writer
    r = w;
    avail = 0;
    primed = false;
  }
  if (avail > 6ll * frames) {
    r = w - 2ll * frames;
    avail = 2ll * frames;
  }
  std::int64_t n;
  if (primed) {
    n = std::clamp<std::int64_t>(avail, 0, frames);
  } else if (avail < 2ll * frames) {
    platform::RealtimeTry guard(ringLock_);
    if (!guard || capEpoch_ != epoch) return;  // busy, or the ring was started afresh during this cycle
    capR_ = r;
    capPrimed_ = false;
    return;
  } else {
    n = frames;
  }
  const int copyChannels = static_cast<int>(std::min<std::int64_t>(C, channels));
  float* to[kMaxChannels];
  for (std::int64_t c = 0; c < n;) {  // in runs that do not wrap the ring
    const std::int64_t at = (r + c) & kCaptureMask;
    const int run = static_cast<int>(std::min(n - c, OutputEngine::kCaptureFrames - at));
    for (int k = 0; k < copyChannels; ++k) to[k] = state.plane(k) + c;
    RenderLayout::deinterleave(capBuf_.get() + at * kSlots, kSlots, to, copyChannels, run);
    c += run;
  }
  platform::RealtimeTry guard(ringLock_);
  if (!guard || capEpoch_ != epoch) return;  // busy, or the ring was started afresh during this cycle
  capR_ = r + n;
  capPrimed_ = n >= frames;
}

void OutputEngine::foldDown(RenderState& state, const Chain& chain, int frames, int C) noexcept {
  if (!chain.monitor) return;
  // Channel by channel and tap by tap over the whole block: each destination still receives
  // its taps in the chain's order, as frame by frame.
  for (std::int64_t ch : chain.monitorChannels) {
    if (ch < 0 || ch >= C) continue;
    std::copy_n(state.plane(ch), frames, state.foldTmp.get() + ch * RenderState::kPlaneStride);
    std::fill_n(state.plane(ch), frames, 0.0f);
  }
  for (const auto& tap : *chain.monitor) {
    if (tap.src < 0 || tap.dst < 0 || tap.src >= C || tap.dst >= C) continue;
    const float gain = tap.gain;
    const float* __restrict from = state.foldTmp.get() + tap.src * RenderState::kPlaneStride;
    float* __restrict to = state.plane(tap.dst);
    for (int i = 0; i < frames; ++i) to[i] += gain * from[i];
  }
}

void OutputEngine::playTestNoise(RenderState& state, std::int64_t T, float testGain, int frames, int C) noexcept {
  // A level that is not a number plays nothing and never leaves the envelope stuck on it.
  if (!std::isfinite(testGain)) testGain = 0.0f;
  if (!std::isfinite(state.testEnv)) state.testEnv = 0.0f;
  std::int64_t channel;
  float target;
  if (T >= 0 && T < C) {
    channel = T;
    target = testGain;
  } else if (T >= C) {
    state.lastTestChannel = T;
    return;
  } else if (state.testEnv > RenderDSP::kTestEnvelopeFloor && state.lastTestChannel >= 0 && state.lastTestChannel < C) {
    channel = state.lastTestChannel;
    target = 0.0f;
  } else {
    return;
  }
  float* samples = state.plane(channel);
  for (int i = 0; i < frames; ++i) {
    state.testEnv = RenderDSP::approach(state.testEnv, target, RenderDSP::kTestEnvelopeStep);
    samples[i] += state.pink.next() * state.testEnv;
  }
  if (T >= 0) state.lastTestChannel = T;
}

bool OutputEngine::runChains(RenderState& state, const Chain& chain, int frames, int C) noexcept {
  const int limit = static_cast<int>(std::min<std::int64_t>(chain.outChannels, C));
  // Channels with sections run their equalisers side by side, kLanes at a time; the rest of
  // each channel (plug-ins, gain, delay) follows one channel at a time.
  RenderFilterBank::Lane bank[kLanes];
  int bankChannels[kLanes];
  float* bankPlanes[kLanes];
  int laneCount = 0;
  const auto flush = [&] {
    if (laneCount == 0) return true;
    float* block = state.lanes.get();
    RenderLayout::interleave(bankPlanes, laneCount, block, kLanes, frames);
    // A section state that blew up in an earlier cycle starts again from silence.
    RenderFilterBank::resetNonFinite(bank, laneCount);
    RenderFilterBank::run(bank, laneCount, block, frames);
    RenderLayout::deinterleave(block, kLanes, bankPlanes, laneCount, frames);
    for (int j = 0; j < laneCount; ++j)
      if (!runChannel(state, chain, bankChannels[j], frames)) return false;
    laneCount = 0;
    return true;
  };
  for (int l = 0; l < limit; ++l) {
    if (!chain.active[l]) continue;
    const auto& coeffs = chain.sectionCoeffs[l];
    if (coeffs.empty()) {
      if (!runChannel(state, chain, l, frames)) return false;
      continue;
    }
    bank[laneCount] = {coeffs.data(), static_cast<int>(coeffs.size() / 5), state.eqState.get() + l * kMaxSections * 2};
    bankPlanes[laneCount] = state.plane(l);
    bankChannels[laneCount++] = l;
    if (laneCount == kLanes && !flush()) return false;
  }
  return flush();
}

bool OutputEngine::runChannel(RenderState& state, const Chain& chain, int l, int frames) noexcept {
  float* m = state.plane(l);  // processed in place
  if (frames <= RenderInsert::kMaxFrames) {
    for (const auto& plugin : chain.plugins[l]) {
      if (plugin->bypass.load(std::memory_order_relaxed) || plugin->stuck.load(std::memory_order_acquire)) continue;
      const std::uint64_t call = ++state.pluginCalls;
      state.pluginInCall.store(plugin.get(), std::memory_order_relaxed);
      state.pluginCall.store(call, std::memory_order_release);
      plugin->process(m, frames);
      std::uint64_t expected = call;
      if (!state.pluginCall.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
        // Abandoned while in there. The last touches: the insert may be called again, and the
        // state and its chain are no longer in use.
        RenderInsert& back = *plugin;
        back.stuck.store(false, std::memory_order_release);
        state.left.store(true, std::memory_order_release);
        return false;
      }
    }
  }
  const float g = chain.mutes[l] ? 0.0f : chain.gains[l];
  const std::int64_t delay = chain.delays[l];
  float* line = state.rings.get() + static_cast<std::size_t>(l) * kDelayLineLength;
  // In runs that wrap neither the write nor the read position, so the loops vectorise. Writing
  // a run before reading it is the same as sample by sample: a run is never longer than the
  // line minus the delay (at most kMaxDelaySamples), so it never overwrites what it still reads.
  std::int64_t w = state.ringPos, r = (state.ringPos - delay) & kLineMask;
  const std::int64_t longest = kDelayLineLength - kMaxDelaySamples;
  for (int i = 0; i < frames;) {
    const int run = static_cast<int>(
        std::min<std::int64_t>({frames - i, kDelayLineLength - w, kDelayLineLength - r, longest}));
    float* __restrict to = line + w;
    const float* from = m + i;
    for (int j = 0; j < run; ++j) to[j] = from[j] * g;
    const float* back = line + r;
    float* out = m + i;
    for (int j = 0; j < run; ++j) out[j] = back[j];
    i += run;
    w = (w + run) & kLineMask;
    r = (r + run) & kLineMask;
  }
  return true;
}

void OutputEngine::masterAndMeters(RenderState& state, float target, int frames, int C) noexcept {
  // A volume that is not a number plays as silence and never leaves the smoothing stuck on it.
  if (!std::isfinite(target)) target = 0.0f;
  if (!std::isfinite(state.smoothVolume)) state.smoothVolume = target;
  float* gains = state.mono.get();
  if (state.smoothVolume == target) {
    std::fill_n(gains, frames, target);  // settled: every step would give the target again
  } else {
    for (int i = 0; i < frames; ++i) {
      state.smoothVolume = RenderDSP::approach(state.smoothVolume, target, RenderDSP::kMasterStep);
      gains[i] = state.smoothVolume;
    }
  }
  // The meters read the level before the ceiling, so a channel driven past full scale shows it.
  // The cycle's own peak says whether a plane has anything beyond full scale: only such a plane
  // takes the ceiling's pass.
  int beyond = 0;
  for (int k = 0; k < C; ++k) {
    const float cyclePeak = RenderDSP::scaleTrackingPeak(state.plane(k), gains, frames, 0.0f);
    state.peaks[k] = std::max(state.peaks[k], cyclePeak);
    if (cyclePeak > 1.0f) beyond += RenderDSP::clipToFullScale(state.plane(k), frames);
  }
  if (beyond) clippedSamples_.fetch_add(beyond, std::memory_order_relaxed);
}

void OutputEngine::writeOutput(RenderState& state, hw::BufferList& out, int frames, int C) noexcept {
  forEachBuffer(out, frames, [&](float* samples, std::int64_t X, std::int64_t bufferFrames, std::int64_t offset) {
    const int fromPlanes = static_cast<int>(std::clamp<std::int64_t>(C - offset, 0, X));
    const float* from[kMaxChannels];
    for (int z = 0; z < fromPlanes; ++z) from[z] = state.plane(offset + z);
    RenderLayout::interleave(from, fromPlanes, samples, X, static_cast<int>(bufferFrames));
    if (fromPlanes < X)
      for (std::int64_t m = 0; m < bufferFrames; ++m) std::fill(samples + m * X + fromPlanes, samples + (m + 1) * X, 0.0f);
  });
}

void OutputEngine::reportMeters(RenderState& state, int frames, int C) noexcept {
  state.peakFrames += frames;
  if (state.peakFrames < kMeterFrames) return;
  {
    platform::RealtimeTry guard(statsLock_);
    if (!guard) return;
    stats_.peakCount = C;
    for (int i = 0; i < C; ++i) stats_.peaksDb[i] = RenderDSP::peakDb(state.peaks[i]);
  }
  state.peakFrames = 0;
  state.peaks.fill(0.0f);
}

}  // namespace ambio
