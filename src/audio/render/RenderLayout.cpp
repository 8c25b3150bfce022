// Real-time: see RenderLayout.h.
//
// Both directions go four channels by four frames at a time: four vector loads, a 4 × 4
// transpose in registers and four vector stores, where a scalar copy would move one sample per
// load and store. Channels and frames left over at the edges are copied one by one.
#include "audio/render/RenderLayout.h"

namespace ambio::RenderLayout {
namespace {

typedef float V4 __attribute__((vector_size(16)));
// The same at the alignment of a float: planes and interleaved frames start anywhere.
typedef float V4U __attribute__((vector_size(16), aligned(4)));

inline V4 load(const float* at) { return *reinterpret_cast<const V4U*>(at); }
inline void store(float* at, V4 v) { *reinterpret_cast<V4U*>(at) = v; }

// Rows become columns: out[j][q] = in[q][j].
inline void transpose(V4& r0, V4& r1, V4& r2, V4& r3) {
  const V4 t0 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5);
  const V4 t1 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7);
  const V4 t2 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
  const V4 t3 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  r0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  r1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  r2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  r3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

}  // namespace

void interleave(const float* const* planes, int count, float* out, std::int64_t stride, int frames) noexcept {
  int c = 0;
  for (; c + 4 <= count; c += 4) {
    const float *p0 = planes[c], *p1 = planes[c + 1], *p2 = planes[c + 2], *p3 = planes[c + 3];
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
      V4 r0 = load(p0 + i), r1 = load(p1 + i), r2 = load(p2 + i), r3 = load(p3 + i);
      transpose(r0, r1, r2, r3);
      float* at = out + i * stride + c;
      store(at, r0);
      store(at + stride, r1);
      store(at + 2 * stride, r2);
      store(at + 3 * stride, r3);
    }
    for (; i < frames; ++i)
      for (int q = 0; q < 4; ++q) out[i * stride + c + q] = planes[c + q][i];
  }
  for (; c < count; ++c)
    for (int i = 0; i < frames; ++i) out[i * stride + c] = planes[c][i];
}

void deinterleave(const float* in, std::int64_t stride, float* const* planes, int count, int frames) noexcept {
  int c = 0;
  for (; c + 4 <= count; c += 4) {
    float *p0 = planes[c], *p1 = planes[c + 1], *p2 = planes[c + 2], *p3 = planes[c + 3];
    int i = 0;
    for (; i + 4 <= frames; i += 4) {
      const float* at = in + i * stride + c;
      V4 r0 = load(at), r1 = load(at + stride), r2 = load(at + 2 * stride), r3 = load(at + 3 * stride);
      transpose(r0, r1, r2, r3);
      store(p0 + i, r0);
      store(p1 + i, r1);
      store(p2 + i, r2);
      store(p3 + i, r3);
    }
    for (; i < frames; ++i)
      for (int q = 0; q < 4; ++q) planes[c + q][i] = in[i * stride + c + q];
  }
  for (; c < count; ++c)
    for (int i = 0; i < frames; ++i) planes[c][i] = in[i * stride + c];
}

}  // namespace ambio::RenderLayout
