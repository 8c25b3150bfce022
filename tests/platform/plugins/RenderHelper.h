#pragma once
// Renders a unit the way a host does: the same mono block on every input it pulls, output
// buffers supplied by the caller.
#include <array>
#include <vector>

#include "platform/plugins/AudioUnit.h"

namespace ambio::testing {

struct MonoFeed {
  std::vector<float> input;
  std::array<std::vector<float>, 2> copies;

  static std::int32_t pull(void* context, std::uint32_t*, const platform::AudioTimeStamp*, std::uint32_t frames,
                           std::int32_t, platform::AudioBufferList* list) {
    auto* feed = static_cast<MonoFeed*>(context);
    for (std::uint32_t i = 0; i < list->numberBuffers && i < 2; ++i) {
      feed->copies[i].assign(feed->input.begin(), feed->input.begin() + frames);
      list->buffers[i].data = feed->copies[i].data();
    }
    return 0;
  }
};

// Output channel 0 of one render call, or the status when it fails.
struct RenderResult {
  std::int32_t status = 0;
  std::vector<float> left;
};

inline RenderResult renderOnce(platform::AudioUnit& unit, const std::vector<float>& input, std::uint32_t channels = 1,
                               std::uint32_t frames = 0) {
  if (frames == 0) frames = static_cast<std::uint32_t>(input.size());
  MonoFeed feed{input, {}};
  feed.input.resize(std::max<std::size_t>(frames, input.size()));
  std::array<std::vector<float>, 2> out{std::vector<float>(frames, -9.0f), std::vector<float>(frames, -9.0f)};
  std::array<platform::AudioBuffer, 2> buffers{};
  for (std::uint32_t i = 0; i < channels; ++i) buffers[i] = {1, frames * 4, out[i].data()};
  platform::AudioBufferList list{channels, buffers.data()};
  platform::AudioTimeStamp stamp{0, 0, 0, platform::kAudioTimeStampSampleTimeValid};
  std::uint32_t flags = 0;
  RenderResult result;
  result.status = unit.renderBlock()(&flags, &stamp, frames, 0, &list, {&MonoFeed::pull, &feed});
  result.left.assign(buffers[0].data, buffers[0].data + frames);
  return result;
}

}  // namespace ambio::testing
