#pragma once
// The equaliser sections of several channels, run side by side.
//
// Real-time rules: runs on the output device's thread inside the render cycle. No allocation,
// no locks, no Qt, no waiting; the caller owns the sample block and the filter states.
//
// A section's recurrence waits on its own previous output, so one channel alone keeps the
// floating-point units mostly idle. Here up to kMaxLanes channels share one pass over the
// block, each in its own lane, and their recurrences overlap. Every channel still sees its own
// sections in its own order, each section in transposed direct form II in 64-bit arithmetic
// with its output stored back as a 32-bit float.
#include <cstdint>
#include <vector>

namespace ambio::RenderFilterBank {

inline constexpr int kMaxLanes = 16;
inline constexpr int kMaxSections = 10;

struct Lane {
  // count × 5 coefficients: b0, b1, b2, a1, a2 of each section, in order.
  const double* coeffs = nullptr;
  int count = 0;  // sections, at most kMaxSections
  // count × 2 state values: s1, s2 of each section.
  double* state = nullptr;
};

// Runs every lane's sections over samples, a block of frames × kMaxLanes floats where lane j
// of frame i is samples[i * kMaxLanes + j]. Lanes at or beyond laneCount are left alone.
void run(const Lane* lanes, int laneCount, float* samples, int frames) noexcept;

// Sets to zero every section state of the lanes that is not a finite number, so a section that
// once blew up (an input that was not a number, a section that is not stable) plays again
// instead of giving nothing but NaN from then on. Looks at each value once: cheap enough for
// every cycle.
void resetNonFinite(const Lane* lanes, int laneCount) noexcept;

// run's body as built for each instruction set this processor has, baseline first, each with
// and without folding a last half-empty group. Each takes 1 … kMaxLanes lanes and at least one
// frame. For tests, which hold every build to the same results, and benchmarks; not real-time
// (it allocates).
using RunFunction = void (*)(const Lane* lanes, int laneCount, float* samples, int frames) noexcept;
struct Build {
  RunFunction run;
  const char* name;
};
std::vector<Build> buildsForThisProcessor();

// The index into buildsForThisProcessor() of the build run uses for that many lanes: the fastest
// on this processor, timed once at start-up among the builds with fused multiply-add (they give
// the same results to the bit).
int chosenBuild(int laneCount);

}  // namespace ambio::RenderFilterBank
