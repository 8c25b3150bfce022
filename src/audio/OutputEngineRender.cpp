// The render cycle of the output engine.
//
// Real-time rules for everything in this file:
// - it runs on a device's real-time thread: no allocation, no freeing, no logging, no Qt, no
//   waiting on another thread;
// - every lock is only tried (RealtimeTry, UnfairLock.h), never waited for: a cycle that finds
//   one busy goes on without it. `lock` is tried once (measuring) or twice per cycle, only to
//   copy the values the main thread hands over; when busy, the cycle plays with the values it
//   took last (handed_, renderChain_, renderMeasurement_) and a reset request waits for the next
//   cycle. `ringLock` at most twice, for the ring positions; when busy the cycle plays no
//   capture, or leaves the reader where it was (the next cycle reads those frames again). A
//   measurement's own lock for its start stamp and done flag; when busy they stay pending in the
//   measurement and are published by a later cycle. `statsLock` at most once, for the meters;
//   when busy the peaks go on gathering until a later cycle reports them. No lock is taken
//   while another is held;
// - the chain and the measurement of the cycle stay referenced in renderChain_ and
//   renderMeasurement_ until the next cycle replaces them, so the main thread frees them;
// - the render-only fields (work … pink) are touched by nothing else; clippedSamples_ is a
//   lock-free atomic the cycle only adds to.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/OutputEngine.h"
#include "audio/RenderLayout.h"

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

  // The measuring state, and the reset request.
  bool reset = false;
  if (platform::RealtimeTry guard(lock); guard) {
    reset = resetChainState;
    resetChainState = false;
    handed_.measuring = _measuring;
    renderMeasurement_ = _measurement;
  }
  const bool measuring = handed_.measuring;
  Measurement* measurement = renderMeasurement_.get();
  // Measuring: only the measurement plays; a reset taken now is dropped.
  if (measuring) {
    playMeasurement(out, outTime, measurement);
    return;
  }
  // A reset request: the programme starts again from silent delay lines and filters.
  if (reset) {
    std::fill_n(rings.get(), kMaxChannels * kDelayLineLength, 0.0f);
    std::fill_n(eqState.get(), kMaxChannels * kMaxSections * 2, 0.0);
  }
  // The chain and the master and test values.
  if (platform::RealtimeTry guard(lock); guard) {
    renderChain_ = _chain;
    handed_.volume = _volume;
    handed_.muted = _muted;
    handed_.testChannel = _testChannel;
    handed_.testGain = _testGain;
  }
  const Chain* chain = renderChain_.get();
  const float volume = handed_.volume, testGain = handed_.testGain;
  const bool muted = handed_.muted;
  const std::int64_t testChannel = handed_.testChannel;
  // The programme: the system audio from the capture ring, folded down when the console listens
  // as another layout, and the test noise on its channel.
  for (int k = 0; k < C; ++k) std::fill_n(plane(k), frames, 0.0f);
  readCapture(frames, C);
  if (chain) foldDown(*chain, frames, C);
  playTestNoise(testChannel, testGain, frames, C);
  // Each channel's equaliser, plug-ins, gain and delay; the delay lines move on by the cycle.
  if (chain) runChains(*chain, frames, C);
  ringPos = (ringPos + frames) & kLineMask;
  // The master volume and the meters' peaks, the device's buffers, the meters handed on.
  masterAndMeters(muted ? 0.0f : volume, frames, C);
  writeOutput(out, frames, C);
  reportMeters(frames, C);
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
  if (!m->loop && m->pos >= m->total) return;
  const auto& first = bufferAt(out, 0);
  const std::int64_t frames = first.dataByteSize / (4ull * (first.numberChannels == 0 ? 1 : first.numberChannels));
  if (m->pos == 0) {
    m->pendingStartSample = outTime.sampleTime;
    m->pendingStartHost = outTime.hostTime;
  }
  const auto length = static_cast<std::int64_t>(m->signal.size());
  forEachBuffer(out, frames, [&](float* samples, std::int64_t X, std::int64_t bufferFrames, std::int64_t offset) {
    for (const auto& entry : m->entries) {
      if (entry.channel < offset || entry.channel >= offset + X) continue;
      const std::int64_t z = entry.channel - offset;
      for (std::int64_t j = 0; j < bufferFrames; ++j) {
        std::int64_t i = m->pos + j - entry.start;
        if (m->loop && i >= 0 && length > 0) i %= length;
        if (i >= 0 && i < length) samples[j * X + z] += m->signal[i] * entry.gain;
      }
    }
    RenderDSP::zeroNonFinite(samples, bufferFrames * X);
    if (const int beyond = RenderDSP::clipToFullScale(samples, bufferFrames * X))
      clippedSamples_.fetch_add(beyond, std::memory_order_relaxed);
  });
  m->pos += frames;
  if (m->loop) {
    m->pos = length > 0 ? m->pos % length : 0;
  } else if (m->pos >= m->total) {
    m->pendingDone = true;
  }
  publishMeasurement(*m);
}

void OutputEngine::publishMeasurement(Measurement& m) noexcept {
  if (m.pendingStartSample < 0 && !m.pendingDone) return;
  platform::RealtimeTry guard(m.lock);
  if (!guard) return;
  if (m.pendingStartSample >= 0) {
    m._startSample = m.pendingStartSample;
    m._startHost = m.pendingStartHost;
    m.pendingStartSample = -1;
  }
  if (m.pendingDone) m._done = true;
  m.pendingDone = false;
}

void OutputEngine::readCapture(int frames, int C) noexcept {
  std::int64_t w, r, channels, epoch;
  bool primed;
  {
    platform::RealtimeTry guard(ringLock);
    if (!guard) return;
    w = capW;
    r = capR;
    channels = capChannels;
    primed = capPrimed;
    epoch = capEpoch;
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
    platform::RealtimeTry guard(ringLock);
    if (!guard || capEpoch != epoch) return;  // busy, or the ring was started afresh during this cycle
    capR = r;
    capPrimed = false;
    return;
  } else {
    n = frames;
  }
  const int copyChannels = static_cast<int>(std::min<std::int64_t>(C, channels));
  float* to[kMaxChannels];
  for (std::int64_t c = 0; c < n;) {  // in runs that do not wrap the ring
    const std::int64_t at = (r + c) & kCaptureMask;
    const int run = static_cast<int>(std::min(n - c, OutputEngine::kCaptureFrames - at));
    for (int k = 0; k < copyChannels; ++k) to[k] = plane(k) + c;
    RenderLayout::deinterleave(capBuf.get() + at * kSlots, kSlots, to, copyChannels, run);
    c += run;
  }
  platform::RealtimeTry guard(ringLock);
  if (!guard || capEpoch != epoch) return;  // busy, or the ring was started afresh during this cycle
  capR = r + n;
  capPrimed = n >= frames;
}

void OutputEngine::foldDown(const Chain& chain, int frames, int C) noexcept {
  if (!chain.monitor) return;
  // Channel by channel and tap by tap over the whole block: each destination still receives
  // its taps in the chain's order, as frame by frame.
  for (std::int64_t ch : chain.monitorChannels) {
    if (ch < 0 || ch >= C) continue;
    std::copy_n(plane(ch), frames, foldTmp.get() + ch * kPlaneStride);
    std::fill_n(plane(ch), frames, 0.0f);
  }
  for (const auto& tap : *chain.monitor) {
    if (tap.src < 0 || tap.dst < 0 || tap.src >= C || tap.dst >= C) continue;
    const float gain = tap.gain;
    const float* __restrict from = foldTmp.get() + tap.src * kPlaneStride;
    float* __restrict to = plane(tap.dst);
    for (int i = 0; i < frames; ++i) to[i] += gain * from[i];
  }
}

void OutputEngine::playTestNoise(std::int64_t T, float testGain, int frames, int C) noexcept {
  // A level that is not a number plays nothing and never leaves the envelope stuck on it.
  if (!std::isfinite(testGain)) testGain = 0.0f;
  if (!std::isfinite(testEnv)) testEnv = 0.0f;
  std::int64_t channel;
  float target;
  if (T >= 0 && T < C) {
    channel = T;
    target = testGain;
  } else if (T >= C) {
    lastTestChannel = T;
    return;
  } else if (testEnv > RenderDSP::kTestEnvelopeFloor && lastTestChannel >= 0 && lastTestChannel < C) {
    channel = lastTestChannel;
    target = 0.0f;
  } else {
    return;
  }
  float* samples = plane(channel);
  for (int i = 0; i < frames; ++i) {
    testEnv = RenderDSP::approach(testEnv, target, RenderDSP::kTestEnvelopeStep);
    samples[i] += pink.next() * testEnv;
  }
  if (T >= 0) lastTestChannel = T;
}

void OutputEngine::runChains(const Chain& chain, int frames, int C) noexcept {
  const int limit = static_cast<int>(std::min<std::int64_t>(chain.outChannels, C));
  // Channels with sections run their equalisers side by side, kLanes at a time; the rest of
  // each channel (plug-ins, gain, delay) follows one channel at a time.
  RenderFilterBank::Lane bank[kLanes];
  int bankChannels[kLanes];
  float* bankPlanes[kLanes];
  int laneCount = 0;
  const auto flush = [&] {
    if (laneCount == 0) return;
    float* block = lanes.get();
    RenderLayout::interleave(bankPlanes, laneCount, block, kLanes, frames);
    // A section state that blew up in an earlier cycle starts again from silence.
    RenderFilterBank::resetNonFinite(bank, laneCount);
    RenderFilterBank::run(bank, laneCount, block, frames);
    RenderLayout::deinterleave(block, kLanes, bankPlanes, laneCount, frames);
    for (int j = 0; j < laneCount; ++j) runChannel(chain, bankChannels[j], frames);
    laneCount = 0;
  };
  for (int l = 0; l < limit; ++l) {
    if (!chain.active[l]) continue;
    const auto& coeffs = chain.sectionCoeffs[l];
    if (coeffs.empty()) {
      runChannel(chain, l, frames);
      continue;
    }
    bank[laneCount] = {coeffs.data(), static_cast<int>(coeffs.size() / 5), eqState.get() + l * kMaxSections * 2};
    bankPlanes[laneCount] = plane(l);
    bankChannels[laneCount++] = l;
    if (laneCount == kLanes) flush();
  }
  flush();
}

void OutputEngine::runChannel(const Chain& chain, int l, int frames) noexcept {
  float* m = plane(l);  // processed in place
  if (frames <= RenderInsert::kMaxFrames) {
    for (const auto& plugin : chain.plugins[l])
      if (!plugin->bypass.load(std::memory_order_relaxed)) plugin->process(m, frames);
  }
  const float g = chain.mutes[l] ? 0.0f : chain.gains[l];
  const std::int64_t delay = chain.delays[l];
  float* line = rings.get() + static_cast<std::size_t>(l) * kDelayLineLength;
  // In runs that wrap neither the write nor the read position, so the loops vectorise. Writing
  // a run before reading it is the same as sample by sample: a run is never longer than the
  // line minus the delay (at most kMaxDelaySamples), so it never overwrites what it still reads.
  std::int64_t w = ringPos, r = (ringPos - delay) & kLineMask;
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
}

void OutputEngine::masterAndMeters(float target, int frames, int C) noexcept {
  // A volume that is not a number plays as silence and never leaves the smoothing stuck on it.
  if (!std::isfinite(target)) target = 0.0f;
  if (!std::isfinite(smoothVolume)) smoothVolume = target;
  float* gains = mono.get();
  if (smoothVolume == target) {
    std::fill_n(gains, frames, target);  // settled: every step would give the target again
  } else {
    for (int i = 0; i < frames; ++i) {
      smoothVolume = RenderDSP::approach(smoothVolume, target, RenderDSP::kMasterStep);
      gains[i] = smoothVolume;
    }
  }
  // The meters read the level before the ceiling, so a channel driven past full scale shows it.
  int beyond = 0;
  for (int k = 0; k < C; ++k) {
    peaks[k] = RenderDSP::scaleTrackingPeak(plane(k), gains, frames, peaks[k]);
    beyond += RenderDSP::clipToFullScale(plane(k), frames);
  }
  if (beyond) clippedSamples_.fetch_add(beyond, std::memory_order_relaxed);
}

void OutputEngine::writeOutput(hw::BufferList& out, int frames, int C) noexcept {
  forEachBuffer(out, frames, [&](float* samples, std::int64_t X, std::int64_t bufferFrames, std::int64_t offset) {
    const int fromPlanes = static_cast<int>(std::clamp<std::int64_t>(C - offset, 0, X));
    const float* from[kMaxChannels];
    for (int z = 0; z < fromPlanes; ++z) from[z] = plane(offset + z);
    RenderLayout::interleave(from, fromPlanes, samples, X, static_cast<int>(bufferFrames));
    if (fromPlanes < X)
      for (std::int64_t m = 0; m < bufferFrames; ++m) std::fill(samples + m * X + fromPlanes, samples + (m + 1) * X, 0.0f);
  });
}

void OutputEngine::reportMeters(int frames, int C) noexcept {
  peakFrames += frames;
  if (peakFrames < kMeterFrames) return;
  {
    platform::RealtimeTry guard(statsLock);
    if (!guard) return;
    _stats.peakCount = C;
    for (int i = 0; i < C; ++i) _stats.peaksDb[i] = RenderDSP::peakDb(peaks[i]);
  }
  peakFrames = 0;
  peaks.fill(0.0f);
}

}  // namespace ambio
