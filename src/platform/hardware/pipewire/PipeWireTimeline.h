#pragma once
// The sample time of a device as the application's node for it counts it, cycle by cycle, from
// the graph's clock.
//
// Each cycle the graph hands the node the driver's clock: which driver (its id) and the cycle's
// position. A node normally sees one position after the other. It may also see
// - a jump ahead: the graph ran cycles without it (it was late and missed their wake-ups);
// - a position it has already run: woken late, it read the position of the next cycle, which had
//   already begun, and then runs again in that cycle;
// - another clock: it was moved to another driver, whose positions count from elsewhere.
// The device's time moves only by the samples the node runs, so it never jumps mid-recording:
// missed cycles are run late (the caller runs them with silence in and nothing out, as a late
// device thread would) and the time stays on the graph's clock; a position already run is not
// run again; on another clock, or after a gap of more than half a second either way, the time
// goes on from where it was.
//
// Plain arithmetic: safe on the real-time thread.
#include <cstdint>

namespace ambio::platform::hw::pipewire {

class PipeWireTimeline {
 public:
  struct Step {
    std::int64_t catchUp = 0;  // frames of missed cycles to run first, ending at `start`
    std::int64_t start = 0;    // device time of this cycle's first sample
    bool repeat = false;       // these samples were run already: not run again, time unchanged
  };

  Step advance(std::uint32_t clockId, std::uint64_t position, std::uint32_t frames, std::uint32_t rate) noexcept {
    const std::int64_t limit = rate / 2;
    std::int64_t device = static_cast<std::int64_t>(position) + offset_;
    if (!started_) {
      started_ = true;
      clock_ = clockId;
      next_ = device + frames;
      return {0, device, false};
    }
    if (clockId != clock_) {
      clock_ = clockId;
      offset_ += next_ - device;
      device = next_;
    }
    const std::int64_t lead = device - next_;
    if (lead > limit || lead < -limit) {
      offset_ -= lead;
      device = next_;
    } else if (lead < 0) {
      return {0, device, true};
    }
    const std::int64_t catchUp = device - next_;
    next_ = device + frames;
    return {catchUp, device, false};
  }

  // Device time minus the graph's position on the current clock.
  std::int64_t offset() const noexcept { return offset_; }

 private:
  bool started_ = false;
  std::uint32_t clock_ = 0;
  std::int64_t offset_ = 0;
  std::int64_t next_ = 0;  // device time where the next cycle starts
};

}  // namespace ambio::platform::hw::pipewire
