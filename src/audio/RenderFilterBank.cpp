// Real-time: see RenderFilterBank.h.
//
// Two things keep the floating-point units busy. Lanes go in groups of W (four, or eight with
// AVX-512), one vector per group. And sections run in pairs, the second one frame behind the
// first: section k works on frame i while section k+1 works on frame i−1, so the two
// recurrences overlap instead of one waiting on the other. The result is the same as running
// the sections one after another, each output rounded to a 32-bit float before the next.
//
// The body is compiled for the baseline instruction set, for AVX2 with fused multiply-add and
// for AVX-512; the fastest the processor has is chosen once per process.
#include "audio/RenderFilterBank.h"

namespace ambio::RenderFilterBank {
namespace {

template <int W>
struct Vec {
  typedef double D __attribute__((vector_size(W * 8)));
  typedef float F __attribute__((vector_size(W * 4)));
  // The same, at the alignment of a float: frames sit 64 bytes apart, lanes 4 bytes apart.
  typedef float FU __attribute__((vector_size(W * 4), aligned(4)));
  typedef std::int64_t M __attribute__((vector_size(W * 8)));
};

template <int W>
struct Section {
  using D = typename Vec<W>::D;
  D b0, b1, b2, a1, a2;
  D s1, s2;
  typename Vec<W>::M use;  // all ones where the lane has this section; other lanes pass through

  // One step of the recurrence; returns the output, or the input where the lane has no section.
  __attribute__((always_inline)) D step(D x) {
    const D y = b0 * x + s1;
    s1 = b1 * x + s2 - a1 * y;
    s2 = b2 * x - a2 * y;
    return use ? y : x;
  }
};

// Section k of lanes W·g … W·g+W−1; a lane without it gets the identity and use 0.
template <int W>
__attribute__((always_inline)) inline Section<W> loadSection(const Lane* lanes, int laneCount, int g, int k) {
  Section<W> out;
  for (int j = 0; j < W; ++j) {
    const int lane = W * g + j;
    const bool has = lane < laneCount && k < lanes[lane].count;
    const double* c = has ? lanes[lane].coeffs + 5 * k : nullptr;
    out.b0[j] = has ? c[0] : 1.0;
    out.b1[j] = has ? c[1] : 0.0;
    out.b2[j] = has ? c[2] : 0.0;
    out.a1[j] = has ? c[3] : 0.0;
    out.a2[j] = has ? c[4] : 0.0;
    out.s1[j] = has ? lanes[lane].state[2 * k] : 0.0;
    out.s2[j] = has ? lanes[lane].state[2 * k + 1] : 0.0;
    out.use[j] = has ? -1 : 0;
  }
  return out;
}

template <int W>
__attribute__((always_inline)) inline void storeState(const Lane* lanes, int laneCount, int g, int k,
                                                       const Section<W>& s) {
  for (int j = 0; j < W; ++j) {
    const int lane = W * g + j;
    if (lane < laneCount && k < lanes[lane].count) {
      lanes[lane].state[2 * k] = s.s1[j];
      lanes[lane].state[2 * k + 1] = s.s2[j];
    }
  }
}

template <int W>
__attribute__((always_inline)) inline typename Vec<W>::D load(const float* at) {
  // One whole-vector load; copying it in halves made each load wait on the register's old value.
  const typename Vec<W>::F f = *reinterpret_cast<const typename Vec<W>::FU*>(at);
  return __builtin_convertvector(f, typename Vec<W>::D);
}

// Rounds to the nearest float, ties to even, without leaving the vector registers: the low 29
// of the double's 52 significand bits are rounded away in integer arithmetic (a carry runs into
// the exponent as it should). This spares two conversions per step, and unlike the float-
// arithmetic split it cannot be undone by the compiler fusing multiply and add.
template <int W>
__attribute__((always_inline)) inline typename Vec<W>::D roundToFloat(typename Vec<W>::D x) {
  using M = typename Vec<W>::M;
  M bits = (M)x;
  bits += 0x0FFFFFFF + ((bits >> 29) & 1);
  bits &= ~std::int64_t{0x1FFFFFFF};
  return (typename Vec<W>::D)bits;
}

template <int W>
__attribute__((always_inline)) inline void store(float* at, typename Vec<W>::F f) {
  *reinterpret_cast<typename Vec<W>::FU*>(at) = f;
}

template <int W>
__attribute__((always_inline)) inline typename Vec<W>::F toFloat(typename Vec<W>::D d) {
  return __builtin_convertvector(d, typename Vec<W>::F);
}

// Section k alone over G groups.
template <int W, int G>
__attribute__((always_inline)) inline void single(const Lane* lanes, int laneCount, int k, float* samples,
                                                  int frames) {
  Section<W> s[G];
  for (int g = 0; g < G; ++g) s[g] = loadSection<W>(lanes, laneCount, g, k);
  for (int i = 0; i < frames; ++i) {
    float* frame = samples + i * kMaxLanes;
    for (int g = 0; g < G; ++g) {
      store<W>(frame + W * g, toFloat<W>(s[g].step(load<W>(frame + W * g))));
    }
  }
  for (int g = 0; g < G; ++g) storeState<W>(lanes, laneCount, g, k, s[g]);
}

// Sections k and k+1 over G groups, the second one frame behind the first. `held` is the
// first section's output for the frame the second one takes next, already rounded to float.
template <int W, int G>
__attribute__((always_inline)) inline void pair(const Lane* lanes, int laneCount, int k, float* samples,
                                                int frames) {
  using D = typename Vec<W>::D;
  Section<W> first[G], second[G];
  D held[G];
  for (int g = 0; g < G; ++g) {
    first[g] = loadSection<W>(lanes, laneCount, g, k);
    second[g] = loadSection<W>(lanes, laneCount, g, k + 1);
    held[g] = __builtin_convertvector(toFloat<W>(first[g].step(load<W>(samples + W * g))), D);
  }
  for (int i = 1; i < frames; ++i) {
    float* frame = samples + i * kMaxLanes;
    float* previous = frame - kMaxLanes;
    for (int g = 0; g < G; ++g) {
      const D ahead = first[g].step(load<W>(frame + W * g));
      store<W>(previous + W * g, toFloat<W>(second[g].step(held[g])));
      held[g] = roundToFloat<W>(ahead);
    }
  }
  float* last = samples + (frames - 1) * kMaxLanes;
  for (int g = 0; g < G; ++g) {
    const auto behind = toFloat<W>(second[g].step(held[g]));
    store<W>(last + W * g, behind);
    storeState<W>(lanes, laneCount, g, k, first[g]);
    storeState<W>(lanes, laneCount, g, k + 1, second[g]);
  }
}

template <int W, int G>
__attribute__((always_inline)) inline void allSections(const Lane* lanes, int laneCount, int passes,
                                                       float* samples, int frames) {
  int k = 0;
  for (; k + 1 < passes; k += 2) pair<W, G>(lanes, laneCount, k, samples, frames);
  if (k < passes) single<W, G>(lanes, laneCount, k, samples, frames);
}

template <int W>
__attribute__((always_inline)) inline void runBody(const Lane* lanes, int laneCount, float* samples,
                                                   int frames) {
  static_assert(kMaxLanes % W == 0 && kMaxLanes / W <= 4);
  int passes = 0;
  for (int j = 0; j < laneCount; ++j) passes = lanes[j].count > passes ? lanes[j].count : passes;
  if (passes > kMaxSections) passes = kMaxSections;
  switch ((laneCount + W - 1) / W) {
    case 1: allSections<W, 1>(lanes, laneCount, passes, samples, frames); break;
    case 2: allSections<W, 2>(lanes, laneCount, passes, samples, frames); break;
    case 3: allSections<W, 3>(lanes, laneCount, passes, samples, frames); break;
    default: allSections<W, kMaxLanes / W>(lanes, laneCount, passes, samples, frames); break;
  }
}

void runBaseline(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  runBody<4>(lanes, laneCount, samples, frames);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void runAvx2(const Lane* lanes, int laneCount, float* samples,
                                               int frames) noexcept {
  runBody<4>(lanes, laneCount, samples, frames);
}

__attribute__((target("avx512f,avx512vl,avx2,fma"))) void runAvx512(const Lane* lanes, int laneCount,
                                                                  float* samples, int frames) noexcept {
  runBody<8>(lanes, laneCount, samples, frames);
}
#endif

using RunFn = void (*)(const Lane*, int, float*, int) noexcept;

RunFn chooseRun() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) return runAvx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return runAvx2;
#endif
  return runBaseline;
}

// Chosen at static initialisation, before any device can start.
const RunFn chosenRun = chooseRun();

}  // namespace

void run(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  if (laneCount <= 0 || frames <= 0) return;
  if (laneCount > kMaxLanes) laneCount = kMaxLanes;
  chosenRun(lanes, laneCount, samples, frames);
}

}  // namespace ambio::RenderFilterBank
