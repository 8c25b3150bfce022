// Real-time: see RenderFilterBank.h. The body is compiled twice, once for the baseline
// instruction set and once for AVX2 with fused multiply-add, and the faster one is chosen once
// per process.
#include "audio/RenderFilterBank.h"

namespace ambio::RenderFilterBank {
namespace {

typedef double V4d __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));
typedef std::int64_t V4m __attribute__((vector_size(32)));

struct SectionVectors {
  V4d b0, b1, b2, a1, a2;
  V4d s1, s2;
  V4m use;  // all ones where the lane has this section; other lanes pass through
};

// Loads section k of lanes 4v … 4v+3; a lane without it gets the identity and use 0.
__attribute__((always_inline)) inline void loadSection(const Lane* lanes, int laneCount, int v,
                                                        int k, SectionVectors& out) {
  for (int j = 0; j < 4; ++j) {
    const int lane = 4 * v + j;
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
}

__attribute__((always_inline)) inline void storeState(const Lane* lanes, int laneCount, int v,
                                                       int k, const SectionVectors& sv) {
  for (int j = 0; j < 4; ++j) {
    const int lane = 4 * v + j;
    if (lane < laneCount && k < lanes[lane].count) {
      lanes[lane].state[2 * k] = sv.s1[j];
      lanes[lane].state[2 * k + 1] = sv.s2[j];
    }
  }
}

// One pass of section k over NV groups of four lanes.
template <int NV>
__attribute__((always_inline)) inline void pass(const Lane* lanes, int laneCount, int k,
                                                 float* samples, int frames) {
  SectionVectors sv[NV];
  for (int v = 0; v < NV; ++v) loadSection(lanes, laneCount, v, k, sv[v]);
  for (int i = 0; i < frames; ++i) {
    float* frame = samples + i * kMaxLanes;
    for (int v = 0; v < NV; ++v) {
      V4f xf;
      __builtin_memcpy(&xf, frame + 4 * v, sizeof xf);
      const V4d x = __builtin_convertvector(xf, V4d);
      const V4d y = sv[v].b0 * x + sv[v].s1;
      sv[v].s1 = sv[v].b1 * x + sv[v].s2 - sv[v].a1 * y;
      sv[v].s2 = sv[v].b2 * x - sv[v].a2 * y;
      const V4d out = sv[v].use ? y : x;
      const V4f outf = __builtin_convertvector(out, V4f);
      __builtin_memcpy(frame + 4 * v, &outf, sizeof outf);
    }
  }
  for (int v = 0; v < NV; ++v) storeState(lanes, laneCount, v, k, sv[v]);
}

__attribute__((always_inline)) inline void runBody(const Lane* lanes, int laneCount,
                                                    float* samples, int frames) {
  int passes = 0;
  for (int j = 0; j < laneCount; ++j) passes = lanes[j].count > passes ? lanes[j].count : passes;
  if (passes > kMaxSections) passes = kMaxSections;
  const int groups = (laneCount + 3) / 4;
  for (int k = 0; k < passes; ++k) {
    switch (groups) {
      case 1: pass<1>(lanes, laneCount, k, samples, frames); break;
      case 2: pass<2>(lanes, laneCount, k, samples, frames); break;
      case 3: pass<3>(lanes, laneCount, k, samples, frames); break;
      default: pass<4>(lanes, laneCount, k, samples, frames); break;
    }
  }
}

void runBaseline(const Lane* lanes, int laneCount, float* samples, int frames) noexcept {
  runBody(lanes, laneCount, samples, frames);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void runAvx2(const Lane* lanes, int laneCount, float* samples,
                                               int frames) noexcept {
  runBody(lanes, laneCount, samples, frames);
}
#endif

using RunFn = void (*)(const Lane*, int, float*, int) noexcept;

RunFn chooseRun() {
#if defined(__x86_64__)
  __builtin_cpu_init();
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
