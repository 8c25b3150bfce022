// The render call of an AudioUnit. Runs on the output device's real-time thread:
// - no allocation, no locks, no Qt, no waiting;
// - every buffer used here was made by allocateRenderResources();
// - control inputs are read from their atomic targets, once per cycle.
#include <lv2/atom/atom.h>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/AudioUnitImpl.h"

namespace ambio::platform {

std::int32_t RenderBlock::operator()(std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                     std::uint32_t frames, std::int32_t outputBus, AudioBufferList* output,
                                     const PullInputBlock& pull) const {
  return unit->render(actionFlags, timeStamp, frames, outputBus, output, pull);
}

std::int32_t AudioUnit::render(std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp, std::uint32_t frames,
                               std::int32_t outputBus, AudioBufferList* output, const PullInputBlock& pull) {
  Impl& d = *impl_;
  if (!d.allocated) return kAudioUnitErrUninitialized;
  if (outputBus != 0 || !output) return kAudioUnitErrInvalidElement;
  if (frames > d.maxFrames) return kAudioUnitErrTooManyFrames;
  if (frames == 0) return kAudioUnitNoError;
  const std::uint32_t bytes = frames * sizeof(float);

  if (!d.audioIns.empty()) {
    for (AudioBuffer& buffer : d.pullBuffers) buffer = AudioBuffer{1, bytes, nullptr};
    if (!pull.call) return kAudioUnitErrInvalidElement;
    std::int32_t status = pull.call(pull.context, actionFlags, timeStamp, frames, 0, &d.pullList);
    if (status != kAudioUnitNoError) return status;
    for (std::size_t i = 0; i < d.audioIns.size(); ++i) {
      float* data = d.pullBuffers[i].data ? d.pullBuffers[i].data : d.silence.data();
      lilv_instance_connect_port(d.instance, d.audioIns[i], data);
    }
  }

  // Outputs the caller gives no buffer for go to the unit's own; the caller learns where.
  for (std::uint32_t i = 0; i < d.audioOuts.size(); ++i) {
    const std::uint32_t port = d.audioOuts[i];
    float* data = d.sampleBuffers[port].data();
    if (i < output->numberBuffers) {
      AudioBuffer& buffer = output->buffers[i];
      if (buffer.data) data = buffer.data;
      buffer.data = data;
      buffer.dataByteSize = bytes;
    }
    lilv_instance_connect_port(d.instance, port, data);
  }

  for (std::size_t i = 0; i < d.ports.size(); ++i) {
    switch (d.ports[i].kind) {
      case Impl::PortKind::ControlIn:
        d.controlValues[i] = d.controlTargets[i].load(std::memory_order_relaxed);
        break;
      case Impl::PortKind::AtomIn: {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(d.atoms[i].get());
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->atom.type = d.atomSequence;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        break;
      }
      case Impl::PortKind::AtomOut: {
        auto* atom = reinterpret_cast<LV2_Atom*>(d.atoms[i].get());
        atom->size = Impl::kAtomBufferBytes - sizeof(LV2_Atom);
        atom->type = d.atomChunk;
        break;
      }
      default: break;
    }
  }

  lilv_instance_run(d.instance, frames);
  return kAudioUnitNoError;
}

}  // namespace ambio::platform
