// Real-time: see RenderFilterBank.h.
//
// Two things keep the floating-point units busy. Lanes go in groups of W (four, or eight with
// AVX-512), one vector per group. And sections run in pairs, the second one frame behind the
// first: section k works on frame i while section k+1 works on frame i−1, so the two
// recurrences overlap instead of one waiting on the other. A last group with lanes for at most
// half a vector (twelve channels in vectors of eight) folds the pair into one vector, section k
// in its lower half and k+1 in its upper half, instead of leaving half of two vectors idle.
// The result is the same as running the sections one after another, each output rounded to a
// 32-bit float before the next.
//
// The body is compiled for the baseline instruction set, and for AVX2 and AVX-512 with fused
// multiply-add each with and without the folding. Which of those is fastest for a lane count
// depends on the processor, so run times them once per process and uses the fastest for each.
#include "audio/render/RenderFilterBank.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

// The vector helpers below are always inlined into one of the builds, so no vector ever
// crosses a call and the note about the calling convention of vector returns does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ambio::RenderFilterBank {
namespace {

template <int W>
struct Vec {
  typedef double D __attribute__((vector_size(W * 8)));
  typedef float F __attribute__((vector_size(W * 4)));
  // The same, at the alignment of a float: frames sit 64 bytes apart, lanes 4 bytes apart.
  typedef float FU __attribute__((vector_size(W * 4), aligned(4)));
  typedef std::int64_t M __attribute__((vector_size(W * 8)));
  // Half a vector: the lanes of a folded group.
  typedef double DH __attribute__((vector_size(W * 4)));
  typedef float FH __attribute__((vector_size(W * 2)));
  typedef float FHU __attribute__((vector_size(W * 2), aligned(4)));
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

  // The same, leaving the state of the lanes in keep as it was: those lanes have no input yet.
  __attribute__((always_inline)) D stepKeeping(D x, typename Vec<W>::M keep) {
    const D old1 = s1, old2 = s2;
    const D y = step(x);
    s1 = keep ? old1 : s1;
    s2 = keep ? old2 : s2;
    return y;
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

// The lower halves of a and b side by side: a's first W/2 lanes, then b's first W/2 lanes.
template <int W, typename V>
__attribute__((always_inline)) inline V lowerHalves(V a, V b) {
  if constexpr (W == 8) return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
  else return __builtin_shufflevector(a, b, 0, 1, 4, 5);
}

template <int W>
__attribute__((always_inline)) inline typename Vec<W>::M upperLanes() {
  typename Vec<W>::M m{};
  for (int j = W / 2; j < W; ++j) m[j] = -1;
  return m;
}

// A group of at most W/2 lanes folded into one vector: its lower half holds section k of the
// lanes, its upper half section k+1 of the same lanes.
template <int W>
__attribute__((always_inline)) inline Section<W> loadFolded(const Lane* lanes, int laneCount, int g, int k) {
  const Section<W> a = loadSection<W>(lanes, laneCount, g, k), b = loadSection<W>(lanes, laneCount, g, k + 1);
  Section<W> out;
  out.b0 = lowerHalves<W>(a.b0, b.b0);
  out.b1 = lowerHalves<W>(a.b1, b.b1);
  out.b2 = lowerHalves<W>(a.b2, b.b2);
  out.a1 = lowerHalves<W>(a.a1, b.a1);
  out.a2 = lowerHalves<W>(a.a2, b.a2);
  out.s1 = lowerHalves<W>(a.s1, b.s1);
  out.s2 = lowerHalves<W>(a.s2, b.s2);
  out.use = lowerHalves<W>(a.use, b.use);
  return out;
}

template <int W>
__attribute__((always_inline)) inline void storeFolded(const Lane* lanes, int laneCount, int g, int k,
                                                        const Section<W>& s) {
  for (int j = 0; j < W / 2; ++j) {
    const int lane = W * g + j;
    if (lane >= laneCount) break;
    for (int half = 0; half < 2; ++half) {
      if (k + half >= lanes[lane].count) break;
      lanes[lane].state[2 * (k + half)] = s.s1[j + half * W / 2];
      lanes[lane].state[2 * (k + half) + 1] = s.s2[j + half * W / 2];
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

// The upper half of d, as floats, into W/2 lanes at `at`.
template <int W>
__attribute__((always_inline)) inline void storeUpperHalf(float* at, typename Vec<W>::D d) {
  typename Vec<W>::DH upper;
  if constexpr (W == 8) upper = __builtin_shufflevector(d, d, 4, 5, 6, 7);
  else upper = __builtin_shufflevector(d, d, 2, 3);
  *reinterpret_cast<typename Vec<W>::FHU*>(at) = __builtin_convertvector(upper, typename Vec<W>::FH);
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
// With Folded, one more group of at most W/2 lanes follows, both sections in one vector: the
// upper half takes, one frame late, what the lower half gave.
template <int W, int G, bool Folded>
__attribute__((always_inline)) inline void pair(const Lane* lanes, int laneCount, int k, float* samples,
                                                int frames) {
  using D = typename Vec<W>::D;
  Section<W> first[G > 0 ? G : 1], second[G > 0 ? G : 1], folded;
  D held[G > 0 ? G : 1], foldedHeld;
  for (int g = 0; g < G; ++g) {
    first[g] = loadSection<W>(lanes, laneCount, g, k);
    second[g] = loadSection<W>(lanes, laneCount, g, k + 1);
    held[g] = __builtin_convertvector(toFloat<W>(first[g].step(load<W>(samples + W * g))), D);
  }
  if constexpr (Folded) {
    folded = loadFolded<W>(lanes, laneCount, G, k);
    foldedHeld = roundToFloat<W>(folded.stepKeeping(load<W>(samples + W * G), upperLanes<W>()));
  }
  for (int i = 1; i < frames; ++i) {
    float* frame = samples + i * kMaxLanes;
    float* previous = frame - kMaxLanes;
    for (int g = 0; g < G; ++g) {
      const D ahead = first[g].step(load<W>(frame + W * g));
      store<W>(previous + W * g, toFloat<W>(second[g].step(held[g])));
      held[g] = roundToFloat<W>(ahead);
    }
    if constexpr (Folded) {
      const D both = folded.step(lowerHalves<W>(load<W>(frame + W * G), foldedHeld));
      storeUpperHalf<W>(previous + W * G, both);
      foldedHeld = roundToFloat<W>(both);
    }
  }
  float* last = samples + (frames - 1) * kMaxLanes;
  for (int g = 0; g < G; ++g) {
    const auto behind = toFloat<W>(second[g].step(held[g]));
    store<W>(last + W * g, behind);
    storeState<W>(lanes, laneCount, g, k, first[g]);
    storeState<W>(lanes, laneCount, g, k + 1, second[g]);
  }
  if constexpr (Folded) {
    // The last frame's hand-over, through the upper half alone.
    storeUpperHalf<W>(last + W * G, folded.stepKeeping(lowerHalves<W>(foldedHeld, foldedHeld), ~upperLanes<W>()));
    storeFolded<W>(lanes, laneCount, G, k, folded);
  }
}

// G whole groups, then with Folded one group of at most W/2 lanes folded into one vector.
template <int W, int G, bool Folded>
__attribute__((always_inline)) inline void allSections(const Lane* lanes, int laneCount, int passes,
                                                       float* samples, int frames) {
  if constexpr (W * G + (Folded ? W / 2 : 0) > kMaxLanes) return;  // more lanes than a block has
  int k = 0;
  for (; k + 1 < passes; k += 2) pair<W, G, Folded>(lanes, laneCount, k, samples, frames);
  if (k < passes) single<W, G + (Folded ? 1 : 0)>(lanes, laneCount, k, samples, frames);
}

template <int W, bool MayFold>
__attribute__((always_inline)) inline void runBody(const Lane* lanes, int laneCount, float* samples,
                                                   int frames) {
  static_assert(kMaxLanes % W == 0 && kMaxLanes / W <= 4);
  int passes = 0;
  for (int j = 0; j < laneCount; ++j) passes = lanes[j].count > passes ? lanes[j].count : passes;
  if (passes > kMaxSections) passes = kMaxSections;
  // With folding, a last group with lanes for at most half a vector runs folded; otherwise, and
  // for a fuller group, it runs whole.
  const int rest = laneCount % W;
  const bool folded = MayFold && rest > 0 && rest <= W / 2;
  const int whole = laneCount / W + (rest > 0 && !folded ? 1 : 0);
  switch (2 * whole + (folded ? 1 : 0)) {
    case 1: allSections<W, 0, true>(lanes, laneCount, passes, samples, frames); break;
    case 2: allSections<W, 1, false>(lanes, laneCount, passes, samples, frames); break;
    case 3: allSections<W, 1, true>(lanes, laneCount, passes, samples, frames); break;
    case 4: allSections<W, 2, false>(lanes, laneCount, passes, samples, frames); break;
    case 5: allSections<W, 2, true>(lanes, laneCount, passes, samples, frames); break;
    case 6: allSections<W, 3, false>(lanes, laneCount, passes, samples, frames); break;
    case 7: allSections<W, 3, true>(lanes, laneCount, passes, samples, frames); break;
    default: allSections<W, kMaxLanes / W, false>(lanes, laneCount, passes, samples, frames); break;
  }
}

void runBaseline(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  runBody<4, true>(lanes, laneCount, samples, frames);
}

#if defined(__x86_64__)
#define AMBIO_AVX2 __attribute__((target("avx2,fma")))
#define AMBIO_AVX512 __attribute__((target("avx512f,avx512vl,avx2,fma")))
AMBIO_AVX2 void runAvx2(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  runBody<4, true>(lanes, laneCount, samples, frames);
}
AMBIO_AVX2 void runAvx2Whole(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  runBody<4, false>(lanes, laneCount, samples, frames);
}
AMBIO_AVX512 void runAvx512(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  runBody<8, true>(lanes, laneCount, samples, frames);
}
AMBIO_AVX512 void runAvx512Whole(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  runBody<8, false>(lanes, laneCount, samples, frames);
}
#undef AMBIO_AVX2
#undef AMBIO_AVX512
#endif

std::vector<Build> supportedBuilds() {
  std::vector<Build> builds{{runBaseline, "baseline"}};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    builds.push_back({runAvx2, "avx2"});
    builds.push_back({runAvx2Whole, "avx2-whole"});
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) {
    builds.push_back({runAvx512, "avx512"});
    builds.push_back({runAvx512Whole, "avx512-whole"});
  }
#endif
  return builds;
}

// The fastest of the builds for each lane count, timed on this processor: whether folding a
// half-empty group or a wider vector pays differs from one processor to the next (on some,
// folding a stereo pair costs twice what leaving the vector half idle does). The candidates
// are the builds with fused multiply-add when there are any, so the choice never changes a
// result; ten sections over 256 frames, the best of four rounds, candidates interleaved so
// that a passing load on the machine hits them all alike.
struct Choice {
  RunFunction run[kMaxLanes + 1];
  int build[kMaxLanes + 1];
};

Choice chooseBuilds() {
  const auto builds = supportedBuilds();
  std::vector<int> candidates;
  for (std::size_t b = 1; b < builds.size(); ++b) candidates.push_back(static_cast<int>(b));
  if (candidates.empty()) candidates.push_back(0);
  Choice choice{};
  constexpr int kFrames = 256, kRounds = 4;
  std::vector<double> coeffs, state(kMaxLanes * kMaxSections * 2, 0.0);
  for (int k = 0; k < kMaxSections; ++k) coeffs.insert(coeffs.end(), {0.9, -1.7, 0.8, -1.75, 0.78});
  std::vector<Lane> lanes;
  for (int j = 0; j < kMaxLanes; ++j) lanes.push_back({coeffs.data(), kMaxSections, state.data() + j * kMaxSections * 2});
  std::vector<float> input(kFrames * kMaxLanes), block(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>((i * 7919) % 2001) * 1e-4f - 0.1f;
  for (int count = 1; count <= kMaxLanes; ++count) {
    std::vector<std::int64_t> best(candidates.size(), INT64_MAX);
    for (int round = 0; round < kRounds; ++round)
      for (std::size_t c = 0; c < candidates.size(); ++c) {
        // The same input and states each time, so no run meets grown or denormal values.
        std::copy(input.begin(), input.end(), block.begin());
        std::fill(state.begin(), state.end(), 0.0);
        const auto start = std::chrono::steady_clock::now();
        builds[candidates[c]].run(lanes.data(), count, block.data(), kFrames);
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
        best[c] = std::min<std::int64_t>(best[c], ns.count());
      }
    const auto fastest = std::min_element(best.begin(), best.end()) - best.begin();
    choice.build[count] = candidates[fastest];
    choice.run[count] = builds[candidates[fastest]].run;
  }
  choice.build[0] = choice.build[1];
  choice.run[0] = choice.run[1];
  return choice;
}

// Chosen at static initialisation, before any device can start.
const Choice chosen = chooseBuilds();

}  // namespace

std::vector<Build> buildsForThisProcessor() { return supportedBuilds(); }

int chosenBuild(int laneCount) { return chosen.build[laneCount < 0 ? 0 : laneCount > kMaxLanes ? kMaxLanes : laneCount]; }

void resetNonFinite(const Lane* lanes, int laneCount) noexcept {
  for (int j = 0; j < laneCount && j < kMaxLanes; ++j) {
    double* state = lanes[j].state;
    const int count = lanes[j].count < kMaxSections ? lanes[j].count : kMaxSections;
    for (int k = 0; k < count; ++k) {
      if (!std::isfinite(state[2 * k]) || !std::isfinite(state[2 * k + 1])) state[2 * k] = state[2 * k + 1] = 0.0;
    }
  }
}

void run(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  if (laneCount <= 0 || frames <= 0) return;
  if (laneCount > kMaxLanes) laneCount = kMaxLanes;
  chosen.run[laneCount](lanes, laneCount, samples, frames);
}

}  // namespace ambio::RenderFilterBank
