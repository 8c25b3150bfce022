// The render-cycle side of PluginInstance: process() and the pull-input block the unit calls
// from inside it. Runs on the output device's real-time thread:
// - no allocation, no locks, no Qt, no waiting;
// - the instance's buffers belong to this thread while a chain holding the instance is
//   installed; currentInput_ and sampleTime_ are written only here.
#include <cstring>

#include "audio/plugins/PluginInstance.h"

namespace ambio {

std::int32_t PluginInstance::pullInput(void* context, std::uint32_t*, const platform::AudioTimeStamp*,
                                       std::uint32_t frames, std::int32_t, platform::AudioBufferList* input) {
  auto* self = static_cast<PluginInstance*>(context);
  auto& inBuffers = self->resources_->inBuffers;
  for (std::uint32_t i = 0; i < input->numberBuffers && i < self->channels_; ++i) {
    if (self->currentInput_) std::memcpy(inBuffers[i].data(), self->currentInput_, frames * sizeof(float));
    input->buffers[i].data = inBuffers[i].data();
    input->buffers[i].dataByteSize = frames * sizeof(float);
  }
  return 0;
}

void PluginInstance::process(float* buffer, int frameCount) noexcept {
  if (frameCount <= 0 || frameCount > kMaxFrames) return;
  const auto frames = static_cast<std::uint32_t>(frameCount);
  auto& r = *resources_;
  currentInput_ = buffer;
  for (std::uint32_t i = 0; i < channels_; ++i)
    r.outStorage[i] = {1, frames * static_cast<std::uint32_t>(sizeof(float)), r.outBuffers[i].data()};
  std::uint32_t actionFlags = 0;
  platform::AudioTimeStamp timeStamp{};
  timeStamp.sampleTime = sampleTime_;
  timeStamp.flags = platform::kAudioTimeStampSampleTimeValid;
  sampleTime_ += frames;
  const std::int32_t status = renderBlock_(&actionFlags, &timeStamp, frames, 0, &r.outList, pullBlock_);
  // Only the unit's first output returns to the channel.
  const float* out = r.outStorage[0].data;
  if (status == 0 && out && out != buffer) std::memcpy(buffer, out, frames * sizeof(float));
  currentInput_ = nullptr;
}

}  // namespace ambio
