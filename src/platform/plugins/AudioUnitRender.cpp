// The render call of an AudioUnit. Runs on the output device's real-time thread:
// - no allocation, no locks, no Qt, no waiting;
// - every buffer used here was made by allocateRenderResources();
// - control inputs are read from their atomic targets, once per cycle.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>

#include <cstring>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/AudioUnitImpl.h"

namespace ambio::platform {

// Editor events wait in their ring until a cycle appends them, at frame 0, to the sequence of
// their atom input; what does not fit this cycle's sequence is dropped.
void AudioUnit::Impl::passEditorEvents() noexcept {
  std::uint32_t port = 0, size = 0;
  while (editorEvents.read(port, size, eventScratch.data(), eventScratch.size())) {
    if (port >= ports.size() || ports[port].kind != PortKind::AtomIn || size < sizeof(LV2_Atom)) continue;
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms[port].get());
    const auto* atom = reinterpret_cast<const LV2_Atom*>(eventScratch.data());
    if (sizeof(LV2_Atom) + atom->size != size) continue;
    const std::uint32_t used = sizeof(LV2_Atom) + sequence->atom.size;
    const std::uint32_t eventBytes = lv2_atom_pad_size(sizeof(LV2_Atom_Event) + atom->size);
    if (used + eventBytes > kAtomBufferBytes) continue;
    auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(sequence) + used);
    event->time.frames = 0;
    std::memcpy(&event->body, atom, size);
    sequence->atom.size += eventBytes;
  }
}

// What the plug-in wrote to its atom outputs goes to the editor; dropped when it is not read.
void AudioUnit::Impl::passPluginEvents() noexcept {
  for (std::uint32_t port = 0; port < ports.size(); ++port) {
    if (ports[port].kind != PortKind::AtomOut) continue;
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms[port].get());
    if (sequence->atom.type != atomSequence || sequence->atom.size > kAtomBufferBytes - sizeof(LV2_Atom)) continue;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
      pluginEvents.write(port, sizeof(LV2_Atom) + event->body.size, &event->body);
    }
  }
}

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
  }

  // From here on the plug-in's own code runs (connecting ports, the worker's calls, run).
  auto inside = d.inside(PluginCalls::Kind::render);
  for (std::size_t i = 0; i < d.audioIns.size(); ++i) {
    float* data = d.pullBuffers[i].data ? d.pullBuffers[i].data : d.silence.data();
    lilv_instance_connect_port(d.instance, d.audioIns[i], data);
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

  d.passEditorEvents();
  d.worker->deliverResponses();  // what the worker answered since the last cycle
  lilv_instance_run(d.instance, frames);
  d.worker->endRun();
  d.passPluginEvents();
  // Control outputs become readable from other threads (editors, meters).
  for (std::size_t i = 0; i < d.ports.size(); ++i)
    if (d.ports[i].kind == Impl::PortKind::ControlOut)
      d.controlTargets[i].store(d.controlValues[i], std::memory_order_relaxed);
  return kAudioUnitNoError;
}

}  // namespace ambio::platform
