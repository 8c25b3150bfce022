#pragma once
// The room between an interface's speakers and one microphone. Each physical output channel
// reaches the microphone through a path of its own: the speaker's colouring and an optional
// subwoofer low-pass (parametric sections), then gain, polarity, the distance as a fractional
// delay at 343 m/s and a few reflections (an FIR convolved by uniformly partitioned FFT). The
// room's modes, common to every path, colour the sum. The sum is computed on the output
// device's sample grid, then read on the microphone's own clock (which may drift) through the
// output and input latencies by windowed-sinc interpolation (flat to 20 kHz), and background
// noise is added. The arrival measured on the microphone, less both reported
// latencies, is the acoustic delay.
//
// What the microphone records is a function of what was played, by sample time, alone: the
// field is computed in blocks on a fixed grid of output sample times (starting in silence, the
// blocks come out the same whenever the room starts), and the noise is a function of the
// microphone's sample time. So a rig gives the same recording sample for sample, however its
// devices' threads are scheduled.
//
// Thread: render() runs on the microphone device's cycle only; wiring faults are set before
// that or under the room's own mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/hardware/virtual/Rig.h"

namespace ambio::platform::hw {

class ClockDomain;
class OutputHistory;

class RoomSimulation {
 public:
  // The room works in blocks of at most 512 frames and never more than one output cycle, so
  // that a block is complete by the time the microphone hears it.
  RoomSimulation(const Rig::Room& room, double sampleRate, int outputChannels, int outputBufferFrames);
  ~RoomSimulation();

  void addWiringFault(const Rig::Fault& fault);
  // A speaker's amplifier turned by volumeDb from the rig's level (1-based output channel).
  void setVolume(int channel, double volumeDb);

  // Microphone samples for mic sample times micFrom..micFrom+frames into `out` (overwritten).
  // `played` holds what the output device played, by its own sample time; what it does not
  // hold yet is heard as silence, so the caller first waits for playedNeeded().
  void render(const OutputHistory& played, const ClockDomain& outputClock, double outputLatencyFrames,
              const ClockDomain& micClock, double inputLatencyFrames, std::int64_t micFrom, int frames, float* out);
  // The output sample time up to which `played` must be written for render() with the same
  // arguments to hear everything it needs.
  std::int64_t playedNeeded(const ClockDomain& outputClock, double outputLatencyFrames, const ClockDomain& micClock,
                            double inputLatencyFrames, std::int64_t micFrom, int frames) const;

  // Length of the FIR part of the longest path, in samples.
  int impulseLength() const;
  int blockFrames() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ambio::platform::hw
