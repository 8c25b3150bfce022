#pragma once
// The measurement microphone's recorder: one input channel of one device, recorded by the
// device's own I/O procedure into a ring of 2^21 samples (43.7 s at 48000 Hz) indexed by the
// device's sample time, so that any window of the recent past can be cut out by sample time.
//
// Threads: the I/O procedure (MicRecorderCapture.cpp) runs on the device's real-time thread;
// everything else runs on the main thread. `lock_` guards base, written and peak only (the
// procedure only tries it, UnfairLock.h); ring slots are written without it and read only once
// `written` shows them complete.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/hardware/HardwareTypes.h"
#include "platform/sync/UnfairLock.h"

namespace ambio {

class MicRecorder {
 public:
  static constexpr std::int64_t kRingSize = std::int64_t{1} << 21;
  static constexpr std::int64_t kRingMask = kRingSize - 1;

  class Failure : public std::runtime_error {
   public:
    enum class Kind { open, start };
    Failure(Kind kind, platform::hw::Status status);
    Kind kind() const { return kind_; }
    platform::hw::Status status() const { return status_; }
    QString description() const { return QString::fromUtf8(what()); }

   private:
    Kind kind_;
    platform::hw::Status status_;
  };

  struct Stamps {
    double base = -1;     // sample time of the first recorded frame; -1 before any
    double written = -1;  // sample time just after the newest frame; -1 before any
  };

  // `channel` is 0-based over the channels of all input buffers, in buffer order; a negative
  // channel records nothing.
  MicRecorder(platform::hw::ObjectID deviceID, std::int64_t channel);
  ~MicRecorder();
  MicRecorder(const MicRecorder&) = delete;
  MicRecorder& operator=(const MicRecorder&) = delete;

  platform::hw::ObjectID deviceID() const { return deviceID_; }
  std::int64_t channel() const { return channel_; }

  // Creates and starts the I/O procedure with its output streams switched off. Throws Failure.
  void start();
  // Stops and destroys the I/O procedure; once this returns nothing more is recorded.
  void close();
  bool isOpen() const { return proc_ != 0; }

  Stamps stamps() const;
  // The largest magnitude since the last call, which resets it.
  float takePeak();

  // The `count` samples from sample time `from` (on this device's clock, rounded half away
  // from zero), or none when the window is not wholly recorded or no longer in the ring, or
  // `count` is negative.
  std::optional<std::vector<float>> read(double from, std::int64_t count) const;

  // The I/O procedure's body (real time).
  void capture(const platform::hw::BufferList* input, const platform::hw::TimeStamp& inputTime);

 private:
  friend struct RealtimeLockProbe;  // tests of the real-time lock rule hold the lock
  void switchOutputStreamsOff();

  const platform::hw::ObjectID deviceID_;
  const std::int64_t channel_;
  platform::hw::IOProcID proc_ = 0;
  std::unique_ptr<float[]> ring_;
  mutable platform::UnfairLock lock_;
  double base_ = -1;
  double written_ = -1;
  float peak_ = 0;
  // The procedure's own: what it publishes under lock_ once it gets it.
  double captureBase_ = -1;
  double captureWritten_ = -1;
  float capturePeak_ = 0;
};

}  // namespace ambio
