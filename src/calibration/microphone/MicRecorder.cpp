/*
 * Opens and closes the device's I/O procedure and cuts finished windows out of the ring that
 * capture() fills. start() registers the callback, silences its output side and starts the device;
 * close() undoes this and also runs from the destructor. stamps(), takePeak() and read() see what
 * the callback last published under `lock_`, with positions counted from the base sample time.
 */
#include "calibration/microphone/MicRecorder.h"

#include <cmath>
#include <cstring>

#include "platform/hardware/AudioHardware.h"

namespace ambio {

namespace hw = platform::hw;

namespace {

// The status number goes into the sentence shown to the user.
QString failureText(MicRecorder::Failure::Kind kind, hw::Status status) {
  const QString number = QString::number(status);
  return kind == MicRecorder::Failure::Kind::open
             ? QString::fromUtf8("No se pudo abrir la entrada del micrófono (") + number + ")."
             : QString::fromUtf8("No se pudo iniciar la grabación del micrófono (") + number + ").";
}

}  // namespace

MicRecorder::Failure::Failure(Kind kind, hw::Status status)
    : std::runtime_error(failureText(kind, status).toStdString()), kind_(kind), status_(status) {}

// The trailing parentheses zero the whole ring.
MicRecorder::MicRecorder(hw::ObjectID deviceID, std::int64_t channel)
    : deviceID_(deviceID), channel_(channel), ring_(new float[kRingSize]()) {}

MicRecorder::~MicRecorder() { close(); }

void MicRecorder::start() {
  hw::IOProcID proc = 0;
  // The block holds a plain pointer: close() stops it synchronously before the recorder goes.
  const hw::Status created = hw::createIOProc(
      deviceID_,
      [this](const hw::TimeStamp&, const hw::BufferList* input, const hw::TimeStamp& inputTime, hw::BufferList*,
             const hw::TimeStamp&) { capture(input, inputTime); },
      proc);
  // A zero id counts as failure even when the status reports none, because zero in `proc_` means
  // closed.
  if (created != hw::kNoError || proc == 0) throw Failure(Failure::Kind::open, created);
  proc_ = proc;
  // Needs `proc_` already set, and comes before the device starts.
  switchOutputStreamsOff();
  if (const hw::Status started = hw::startDevice(deviceID_, proc_); started != hw::kNoError) {
    // Leaves the recorder closed, so close() and the destructor have nothing left to stop.
    hw::destroyIOProc(deviceID_, proc_);
    proc_ = 0;
    throw Failure(Failure::Kind::start, started);
  }
}

// Failures here are ignored: the procedure then keeps its output streams.
void MicRecorder::switchOutputStreamsOff() {
  const hw::PropertyAddress address{hw::kPropIOProcStreamUsage, hw::kScopeOutput, hw::kElementMain};
  std::uint32_t size = 0;
  if (hw::getPropertyDataSize(deviceID_, address, 0, nullptr, size) != hw::kNoError || size == 0) return;
  // The structure ends in one flag per stream, so the device's reported size decides the buffer,
  // with the plain structure as the minimum.
  std::vector<std::byte> bytes(std::max<std::size_t>(size, sizeof(hw::StreamUsage)));
  auto* usage = reinterpret_cast<hw::StreamUsage*>(bytes.data());
  // The usage is kept per procedure, so the request must name ours before it is read.
  usage->ioProc = proc_;
  std::uint32_t ioSize = size;
  if (hw::getPropertyData(deviceID_, address, 0, nullptr, ioSize, usage) != hw::kNoError) return;
  if (usage->numberStreams == 0) return;
  for (std::uint32_t i = 0; i < usage->numberStreams; ++i) usage->streamIsOn[i] = 0;
  hw::setPropertyData(deviceID_, address, 0, nullptr, ioSize, usage);
}

// Can be called repeatedly or before start(): a zero `proc_` makes it do nothing.
void MicRecorder::close() {
  if (proc_ == 0) return;
  hw::stopDevice(deviceID_, proc_);
  hw::destroyIOProc(deviceID_, proc_);
  proc_ = 0;
}

MicRecorder::Stamps MicRecorder::stamps() const {
  std::lock_guard guard(lock_);
  return {base_, written_};
}

// Reading and resetting under one lock means a peak that capture() merges in is either returned
// now or kept for the next call.
float MicRecorder::takePeak() {
  std::lock_guard guard(lock_);
  return std::exchange(peak_, 0.0f);
}

std::optional<std::vector<float>> MicRecorder::read(double from, std::int64_t count) const {
  if (count < 0 || !std::isfinite(from)) return std::nullopt;
  const Stamps s = stamps();
  if (s.base < 0) return std::nullopt;
  // With base 1000, a `from` of 1500.5 gives offset 501. A negative offset lies before the first
  // recorded frame.
  const double off = std::round(from - s.base);  // halves away from zero
  if (off < 0) return std::nullopt;
  if (s.written < from + static_cast<double>(count)) return std::nullopt;
  // Older samples have already been overwritten by newer ones in the same slots.
  if (s.written - from > static_cast<double>(kRingSize)) return std::nullopt;
  const auto start = static_cast<std::int64_t>(off);
  std::vector<float> samples(static_cast<std::size_t>(count));
  // The mask wraps the offset just as capture() does: offset 2^21 + 5 is in slot 5.
  for (std::int64_t i = 0; i < count; ++i) samples[static_cast<std::size_t>(i)] = ring_[static_cast<std::size_t>((start + i) & kRingMask)];
  return samples;
}

}  // namespace ambio
