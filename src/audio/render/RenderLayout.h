#pragma once
// Moving samples between the render cycle's two layouts: one plane per channel, which every
// stage of a channel walks, and frames of interleaved channels, which the capture ring, the
// equaliser bank's block and the device's buffers use.
//
// Real-time rules: runs on the output device's thread inside the render cycle. No allocation,
// no locks, no Qt, no waiting; the caller owns every buffer.
#include <cstdint>

namespace ambio::RenderLayout {

// out[i * stride + c] = planes[c][i] for every channel c < count and frame i < frames.
void interleave(const float* const* planes, int count, float* out, std::int64_t stride, int frames) noexcept;

// planes[c][i] = in[i * stride + c] for every channel c < count and frame i < frames.
void deinterleave(const float* in, std::int64_t stride, float* const* planes, int count, int frames) noexcept;

}  // namespace ambio::RenderLayout
