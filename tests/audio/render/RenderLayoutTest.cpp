/*
 * Sends planar samples to interleaved frames and back through RenderLayout, for shapes that do and
 * do not divide by four. Guard values of -1 around the data show whether either direction writes
 * where it should not.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio/render/RenderLayout.h"

using namespace ambio;

namespace {

// Channel counts and frame counts on both sides of the four-by-four blocks, and strides wider
// than the channel count (the capture ring's frames, a device buffer with more channels).
struct Shape {
  int channels, frames, stride;
};
const Shape kShapes[] = {{1, 1, 1}, {3, 5, 3}, {4, 4, 4}, {5, 9, 7}, {12, 512, 16}, {12, 17, 64}, {16, 6, 16}};

// Channel 2, frame 5 gives 2006. Values stay distinct up to 1000 frames and are never 0 or -1, the
// two fill values.
float value(int c, int i) { return float(c * 1000 + i + 1); }

}  // namespace

TEST(RenderLayout, InterleaveAndDeinterleaveMoveEverySampleAndNothingElse) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.channels << " channels, " << s.frames << " frames, stride " << s.stride);
    // One spare sample per plane catches a write past the end.
    std::vector<std::vector<float>> planes(s.channels, std::vector<float>(s.frames + 1, -1.0f));
    std::vector<float*> to;
    std::vector<const float*> from;
    for (int c = 0; c < s.channels; ++c) {
      for (int i = 0; i < s.frames; ++i) planes[c][i] = value(c, i);
      to.push_back(planes[c].data());
      from.push_back(planes[c].data());
    }
    std::vector<float> frames(std::size_t(s.frames) * s.stride + 1, -1.0f);
    RenderLayout::interleave(from.data(), s.channels, frames.data(), s.stride, s.frames);
    // With 5 channels and stride 7, slots 5 and 6 of a frame must keep their -1.
    for (int i = 0; i < s.frames; ++i)
      for (int c = 0; c < s.stride; ++c)
        EXPECT_EQ(frames[i * s.stride + c], c < s.channels ? value(c, i) : -1.0f) << "frame " << i << " slot " << c;
    EXPECT_EQ(frames.back(), -1.0f);

    // Cleared in place, so the pointers in `to` stay valid.
    for (auto& p : planes) std::fill(p.begin(), p.end(), 0.0f);
    RenderLayout::deinterleave(frames.data(), s.stride, to.data(), s.channels, s.frames);
    for (int c = 0; c < s.channels; ++c) {
      for (int i = 0; i < s.frames; ++i) EXPECT_EQ(planes[c][i], value(c, i)) << "channel " << c << " frame " << i;
      EXPECT_EQ(planes[c][s.frames], 0.0f) << "channel " << c << " written past its frames";
    }
  }
}
