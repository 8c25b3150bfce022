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

}  // namespace

void PipeWireDuplexNode::process(spa_io_position* position) noexcept {
  const DenormalsOff denormalsOff;
  const std::int64_t started = monotonicNs();
  const std::uint32_t n = position ? static_cast<std::uint32_t>(position->clock.duration) : 0;
  if (n == 0 || n > kMaxFrames) {
    for (void* port : outPorts_)
      if (auto* out = static_cast<float*>(pw_filter_get_dsp_buffer(port, n))) std::memset(out, 0, n * sizeof(float));
    return;
  }

  const spa_io_clock& clock = position->clock;
  // The device's sample time is the graph's position plus an offset that changes only when the
  // node moves to another driver (another position counter): then its time simply goes on.
  std::int64_t device = static_cast<std::int64_t>(clock.position) + offset_;
  if (nextPosition_ != 0) {
    const std::int64_t gap = device - static_cast<std::int64_t>(nextPosition_);
    if (gap < 0 || gap > static_cast<std::int64_t>(spec_.rate / 2)) {
      offset_ -= gap;
      device -= gap;
    }
  }
  PipeWireClockAnchor::Value v;
  v.position = static_cast<double>(device);
  v.hostNs = static_cast<std::int64_t>(clock.nsec) + spec_.hostOffsetNs;
  v.frames = n;
  if (clock.next_nsec > clock.nsec) v.nsPerSample = static_cast<double>(clock.next_nsec - clock.nsec) / n;
  else v.nsPerSample = 1e9 / (clock.rate.denom ? clock.rate.denom : spec_.rate);
  anchor_.publish(v);

  TimeStamp now;
  now.sampleTime = v.position;
  now.hostTime = static_cast<std::uint64_t>(v.hostNs);
  now.rateScalar = (1e9 / spec_.rate) / v.nsPerSample;
  now.flags = kStampFlags;
  // Every buffer of a cycle belongs to the cycle's position: what the output ports carry is
  // handed to the device in this very cycle, and what the input ports carry came from it.
  const TimeStamp& inTime = now;
  const TimeStamp& outTime = now;

  const std::size_t outputs = outPorts_.size();
  if (alive_.load(std::memory_order_acquire)) catchUp(v);
  nextPosition_ = static_cast<std::uint64_t>(device) + n;
  std::fill_n(mix_.data(), static_cast<std::size_t>(n) * std::max<std::size_t>(outputs, 1), 0.0f);
  if (alive_.load(std::memory_order_acquire)) {
    runCapture(now, inTime, outTime, n);
    runDevice(now, inTime, outTime, n);
  }
  for (std::size_t c = 0; c < outputs; ++c) {
    auto* out = static_cast<float*>(pw_filter_get_dsp_buffer(outPorts_[c], n));
    if (!out) continue;
    for (std::uint32_t i = 0; i < n; ++i) {
      const float s = mix_[i * outputs + c];
      out[i] = std::isfinite(s) ? s : 0.0f;  // never let a broken sample reach the speakers
    }
  }
  cycles_.fetch_add(1, std::memory_order_relaxed);
  lastCycleNs_.store(monotonicNs() - started, std::memory_order_relaxed);
}

// Cycles the graph dropped (this node ran late and the driver went on) are run now with
// silence in and nothing out, as a late device thread would: the procedures' idea of time stays
// on the graph's clock, so a measurement played across a dropped cycle keeps its timing.
// At most half a second is made up; a longer gap starts afresh.
void PipeWireDuplexNode::catchUp(const PipeWireClockAnchor::Value& v) noexcept {
  const auto position = static_cast<std::uint64_t>(v.position);
  if (nextPosition_ == 0 || position <= nextPosition_ || position - nextPosition_ > spec_.rate / 2) return;
  silentInputs_ = true;
  for (std::uint64_t at = nextPosition_; at < position;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(position - at, v.frames ? v.frames : 512));
    TimeStamp t;
    t.sampleTime = static_cast<double>(at);
    t.hostTime = static_cast<std::uint64_t>(PipeWireClockAnchor::hostAt(v, t.sampleTime));
    t.rateScalar = (1e9 / spec_.rate) / v.nsPerSample;
    t.flags = kStampFlags;
    runCapture(t, t, t, n);
    runDevice(t, t, t, n);
    at += n;
  }
  silentInputs_ = false;
}

void PipeWireDuplexNode::runCapture(const TimeStamp& now, const TimeStamp& inTime, const TimeStamp& outTime,
                                    std::uint32_t n) noexcept {
  const ProcSet* set = captureProcs_.load(std::memory_order_acquire);
  if (!set || set->count == 0 || tapPorts_.empty()) return;
  if (silentInputs_) std::fill_n(tapFrames_.data(), static_cast<std::size_t>(n) * tapPorts_.size(), 0.0f);
  else interleave(tapPorts_, n, tapFrames_.data());
  const auto channels = static_cast<std::uint32_t>(tapPorts_.size());
  for (int k = 0; k < set->count; ++k) {
    const auto& e = set->entries[k];
    BufferList* in = pointList(inList_, e.inputOn ? tapFrames_.data() : nullptr, channels, n);
    (*e.block)(now, in, inTime, nullptr, outTime);
  }
}

void PipeWireDuplexNode::runDevice(const TimeStamp& now, const TimeStamp& inTime, const TimeStamp& outTime,
                                   std::uint32_t n) noexcept {
  const ProcSet* set = deviceProcs_.load(std::memory_order_acquire);
  if (!set || set->count == 0) return;
  const auto inputs = static_cast<std::uint32_t>(inPorts_.size());
  const auto outputs = static_cast<std::uint32_t>(outPorts_.size());
  if (inputs > 0 && silentInputs_) std::fill_n(inFrames_.data(), static_cast<std::size_t>(n) * inputs, 0.0f);
  else if (inputs > 0) interleave(inPorts_, n, inFrames_.data());
  for (int k = 0; k < set->count; ++k) {
    const auto& e = set->entries[k];
    BufferList* in = nullptr;
    if (inputs > 0) {
      std::copy_n(inFrames_.data(), static_cast<std::size_t>(n) * inputs, inCopy_.data());  // each sees it untouched
      in = pointList(inList_, e.inputOn ? inCopy_.data() : nullptr, inputs, n);
    }
    BufferList* out = nullptr;
    if (outputs > 0) {
      std::fill_n(outFrames_.data(), static_cast<std::size_t>(n) * outputs, 0.0f);
      out = pointList(outList_, e.outputOn ? outFrames_.data() : nullptr, outputs, n);
    }
    (*e.block)(now, in, inTime, out, outTime);
    if (out && e.outputOn)
      for (std::size_t i = 0; i < static_cast<std::size_t>(n) * outputs; ++i) mix_[i] += outFrames_[i];
  }
}

}  // namespace ambio::platform::hw::pipewire
