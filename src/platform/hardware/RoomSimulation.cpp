/*
 * Produces silence for any room: both audio methods overwrite their output with zeros and the
 * impulse length is 0.
 */
#include "platform/hardware/RoomSimulation.h"

#include <algorithm>

#include "platform/hardware/ClockDomain.h"
#include "platform/hardware/OutputHistory.h"

namespace ambio::platform::hw {

struct RoomSimulation::Impl {
  Rig::Room room;
  double rate = 48000;
  int channels = 0;
  std::mutex mutex;
};

RoomSimulation::RoomSimulation(const Rig::Room& room, double sampleRate, int outputChannels) : impl_(std::make_unique<Impl>()) {
  impl_->room = room;
  impl_->rate = sampleRate;
  impl_->channels = outputChannels;
}

// Defaulted here, after Impl is defined, because the unique_ptr needs the complete type to delete
// it.
RoomSimulation::~RoomSimulation() = default;

void RoomSimulation::addWiringFault(const Rig::Fault&) {}

void RoomSimulation::render(const OutputHistory&, const ClockDomain&, double, const ClockDomain&, double, std::int64_t,
                            int frames, float* out) {
  // The buffer takes one float per frame, whatever the output channel count: 512 frames clear 512
  // floats.
  std::fill(out, out + frames, 0.0f);
}

void RoomSimulation::process(const float*, int frames, float* field) { std::fill(field, field + frames, 0.0f); }

int RoomSimulation::impulseLength() const { return 0; }

}  // namespace ambio::platform::hw
