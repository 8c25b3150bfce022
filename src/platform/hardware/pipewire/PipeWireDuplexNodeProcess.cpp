// One graph cycle of the application's node, on PipeWire's real-time data thread.
//
// Real-time rules for everything in this file: no allocation, no freeing, no lock, no logging,
// no Qt. The procedure sets are read through atomics; whoever replaces one waits for the data
// thread before freeing the old one, which is what makes a stop synchronous.
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/hardware/DenormalsOff.h"
#include "platform/hardware/pipewire/PipeWireDuplexNode.h"

namespace ambio::platform::hw::pipewire {

namespace {

constexpr std::uint32_t kStampFlags = kTimeStampSampleTimeValid | kTimeStampHostTimeValid | kTimeStampRateScalarValid;

std::int64_t monotonicNs() noexcept {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t threadCpuNs() noexcept {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Mono port buffers → one interleaved block; a port without a buffer this cycle reads silence.
void interleave(const std::vector<void*>& ports, std::uint32_t n, float* frames) noexcept {
  const std::size_t channels = ports.size();
  for (std::size_t c = 0; c < channels; ++c) {
    const auto* in = static_cast<const float*>(pw_filter_get_dsp_buffer(ports[c], n));
    if (in)
      for (std::uint32_t i = 0; i < n; ++i) frames[i * channels + c] = in[i];
    else
      for (std::uint32_t i = 0; i < n; ++i) frames[i * channels + c] = 0.0f;
  }
}

BufferList* pointList(std::vector<std::byte>& bytes, float* data, std::uint32_t channels, std::uint32_t n) noexcept {
  auto* list = reinterpret_cast<BufferList*>(bytes.data());
  list->numberBuffers = 1;
  list->buffers[0].numberChannels = channels;
  list->buffers[0].dataByteSize = n * channels * 4;
  list->buffers[0].data = data;
  return list;
}

TimeStamp stampAt(const PipeWireClockAnchor::Value& v, std::int64_t sample, std::uint32_t rate) noexcept {
  TimeStamp t;
  t.sampleTime = static_cast<double>(sample);
  t.hostTime = static_cast<std::uint64_t>(PipeWireClockAnchor::hostAt(v, t.sampleTime));
  t.rateScalar = (1e9 / rate) / v.nsPerSample;
  t.flags = kStampFlags;
  return t;
}

}  // namespace

void PipeWireDuplexNode::process(spa_io_position* position) noexcept {
  const DenormalsOff denormalsOff;
  const std::int64_t started = monotonicNs();
  const std::int64_t cpuStarted = threadCpuNs();
  const std::uint32_t n = position ? static_cast<std::uint32_t>(position->clock.duration) : 0;
  if (n == 0 || n > kMaxFrames) {
    for (void* port : outPorts_)
      if (auto* out = static_cast<float*>(pw_filter_get_dsp_buffer(port, n))) std::memset(out, 0, n * sizeof(float));
    for (const auto* ports : {&tapPorts_, &inPorts_})
      for (void* port : *ports) pw_filter_get_dsp_buffer(port, n);  // handed back unread (see below)
    return;
  }

  const spa_io_clock& clock = position->clock;
  const PipeWireTimeline::Step step = timeline_.advance(clock.id, clock.position, n, spec_.rate);
  // The graph's clock as this device's time: host time of the driver's position.
  PipeWireClockAnchor::Value v;
  v.position = static_cast<double>(static_cast<std::int64_t>(clock.position) + timeline_.offset());
  v.hostNs = static_cast<std::int64_t>(clock.nsec) + spec_.hostOffsetNs;
  v.frames = n;
  if (clock.next_nsec > clock.nsec) v.nsPerSample = static_cast<double>(clock.next_nsec - clock.nsec) / n;
  else v.nsPerSample = 1e9 / (clock.rate.denom ? clock.rate.denom : spec_.rate);
  anchor_.publish(v);

  // Every input port is read once in every call, run or not: a buffer left unread stays with
  // this node, and once the node holds them all its peer has none left to fill.
  interleave(tapPorts_, n, tapFrames_.data());
  interleave(inPorts_, n, inFrames_.data());
  if (step.repeat) {
    // Run already: the outputs carry the same block again, the time line stays.
    repeats_.fetch_add(1, std::memory_order_relaxed);
  } else {
    const bool alive = alive_.load(std::memory_order_acquire);
    // Cycles the graph ran without this node (it was late) are run now with silence in and
    // nothing out, as a late device thread would: the procedures' idea of time stays on the
    // graph's clock, so a measurement played across them keeps its timing.
    if (alive && step.catchUp > 0) {
      runBlocks(v, step.start - step.catchUp, static_cast<std::uint32_t>(step.catchUp), true);
      missedFrames_.fetch_add(static_cast<std::uint64_t>(step.catchUp), std::memory_order_relaxed);
    }
    std::fill_n(mix_.data(), static_cast<std::size_t>(n) * std::max<std::size_t>(outPorts_.size(), 1), 0.0f);
    if (alive) runBlocks(v, step.start, n, false);
  }
  writeOutputs(n);

  const std::int64_t finished = monotonicNs();
  cycles_.fetch_add(1, std::memory_order_relaxed);
  lastFrames_.store(n, std::memory_order_relaxed);
  lastCycleNs_.store(finished - started, std::memory_order_relaxed);
  wallNs_.fetch_add(finished - started, std::memory_order_relaxed);
  cpuNs_.fetch_add(threadCpuNs() - cpuStarted, std::memory_order_relaxed);
  // Both on CLOCK_MONOTONIC: done after the driver's next wake-up is a cycle the node overran.
  if (clock.next_nsec > 0 && finished > static_cast<std::int64_t>(clock.next_nsec))
    late_.fetch_add(1, std::memory_order_relaxed);
}

// `n` frames from device time `start`, in blocks of at most kBlockFrames: the capture procedures
// with the tap's samples, then the device's own; their outputs are added to the cycle's mix.
// Missed cycles run late get silence in and their outputs are dropped.
void PipeWireDuplexNode::runBlocks(const PipeWireClockAnchor::Value& v, std::int64_t start, std::uint32_t n,
                                   bool missed) noexcept {
  const std::size_t outputs = outPorts_.size();
  for (std::uint32_t offset = 0; offset < n; offset += kBlockFrames) {
    const std::uint32_t block = std::min(kBlockFrames, n - offset);
    const TimeStamp t = stampAt(v, start + offset, spec_.rate);
    runCapture(t, missed ? nullptr : tapFrames_.data() + static_cast<std::size_t>(offset) * tapPorts_.size(), block);
    runDevice(t, missed ? silence_.data() : inFrames_.data() + static_cast<std::size_t>(offset) * inPorts_.size(),
              missed ? nullptr : mix_.data() + static_cast<std::size_t>(offset) * outputs, block);
  }
}

void PipeWireDuplexNode::runCapture(const TimeStamp& t, const float* tap, std::uint32_t n) noexcept {
  const ProcSet* set = captureProcs_.load(std::memory_order_acquire);
  if (!set || set->count == 0 || tapPorts_.empty()) return;
  const auto channels = static_cast<std::uint32_t>(tapPorts_.size());
  const float* frames = tap ? tap : silence_.data();
  for (int k = 0; k < set->count; ++k) {
    const auto& e = set->entries[k];
    // The procedures read the block and never write it.
    BufferList* in = pointList(inList_, e.inputOn ? const_cast<float*>(frames) : nullptr, channels, n);
    (*e.block)(t, in, t, nullptr, t);
  }
}

// `mix`: where the outputs of the block are added; null drops them.
void PipeWireDuplexNode::runDevice(const TimeStamp& t, const float* inFrames, float* mix, std::uint32_t n) noexcept {
  const ProcSet* set = deviceProcs_.load(std::memory_order_acquire);
  if (!set || set->count == 0) return;
  const auto inputs = static_cast<std::uint32_t>(inPorts_.size());
  const auto outputs = static_cast<std::uint32_t>(outPorts_.size());
  for (int k = 0; k < set->count; ++k) {
    const auto& e = set->entries[k];
    BufferList* in = nullptr;
    if (inputs > 0) {
      std::copy_n(inFrames, static_cast<std::size_t>(n) * inputs, inCopy_.data());  // each sees it untouched
      in = pointList(inList_, e.inputOn ? inCopy_.data() : nullptr, inputs, n);
    }
    BufferList* out = nullptr;
    if (outputs > 0) {
      std::fill_n(outFrames_.data(), static_cast<std::size_t>(n) * outputs, 0.0f);
      out = pointList(outList_, e.outputOn ? outFrames_.data() : nullptr, outputs, n);
    }
    // Every buffer of a block belongs to its time: what the output ports carry is handed to the
    // device in this cycle, and what the input ports carry came from it.
    (*e.block)(t, in, t, out, t);
    if (mix && out && e.outputOn)
      for (std::size_t i = 0; i < static_cast<std::size_t>(n) * outputs; ++i) mix[i] += outFrames_[i];
  }
}

void PipeWireDuplexNode::writeOutputs(std::uint32_t n) noexcept {
  const std::size_t outputs = outPorts_.size();
  for (std::size_t c = 0; c < outputs; ++c) {
    auto* out = static_cast<float*>(pw_filter_get_dsp_buffer(outPorts_[c], n));
    if (!out) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      const float s = mix_[i * outputs + c];
      out[i] = std::isfinite(s) ? s : 0.0f;  // never let a broken sample reach the speakers
    }
  }
}

}  // namespace ambio::platform::hw::pipewire
