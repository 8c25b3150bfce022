#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "audio/render/RenderDSP.h"
#include "audio/render/RenderFilterBank.h"

using namespace ambio;
namespace FB = RenderFilterBank;

namespace {

struct Coeffs {
  double b0, b1, b2, a1, a2;
};

// A stable random section: poles inside the unit circle.
Coeffs randomSection(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  const double r = 0.5 + 0.45 * std::abs(u(rng)), th = M_PI * std::abs(u(rng));
  return {1 + 0.5 * u(rng), u(rng), 0.5 * u(rng), -2 * r * std::cos(th), r * r};
}

struct Channel {
  std::vector<Coeffs> sections;
  std::vector<double> flat, state, refState;
  std::vector<float> samples;
};

void checkAgainstOneAtATime(FB::RunFunction run, int laneCount, int frames, unsigned seedValue) {
  std::mt19937 rng(seedValue);
  std::normal_distribution<float> noise(0, 0.3f);
  std::vector<Channel> ch(laneCount);
  std::vector<FB::Lane> lanes(laneCount);
  std::vector<float> block(frames * FB::kMaxLanes, 123.0f);
  for (int j = 0; j < laneCount; ++j) {
    const int count = (j * 7 + 3) % 11;  // 0 … 10 sections, different per lane
    for (int k = 0; k < count; ++k) ch[j].sections.push_back(randomSection(rng));
    for (auto& s : ch[j].sections) ch[j].flat.insert(ch[j].flat.end(), {s.b0, s.b1, s.b2, s.a1, s.a2});
    ch[j].state.assign(2 * count, 0.0);
    ch[j].refState = ch[j].state;
    lanes[j] = {ch[j].flat.data(), count, ch[j].state.data()};
  }
  for (int cycle = 0; cycle < 3; ++cycle) {  // states carry over between blocks
    for (int j = 0; j < laneCount; ++j) {
      ch[j].samples.resize(frames);
      for (int i = 0; i < frames; ++i) block[i * FB::kMaxLanes + j] = ch[j].samples[i] = noise(rng);
    }
    run(lanes.data(), laneCount, block.data(), frames);
    for (int j = 0; j < laneCount; ++j) {
      for (size_t k = 0; k < ch[j].sections.size(); ++k)
        RenderDSP::runSection(ch[j].sections[k], &ch[j].refState[2 * k], ch[j].samples.data(), frames);
      // Fused multiply-adds may round the last bit differently from the plain formula.
      for (int i = 0; i < frames; ++i)
        ASSERT_NEAR(block[i * FB::kMaxLanes + j], ch[j].samples[i], 1e-6f) << "lane " << j << " frame " << i;
      for (std::size_t k = 0; k < ch[j].state.size(); ++k)
        EXPECT_NEAR(ch[j].state[k], ch[j].refState[k], 1e-6) << "lane " << j;
      ch[j].refState = ch[j].state;  // keep the reference on the bank's own track
    }
    for (int j = laneCount; j < FB::kMaxLanes; ++j)
      for (int i = 0; i < frames; ++i) ASSERT_EQ(block[i * FB::kMaxLanes + j], 123.0f);
  }
}

}  // namespace

TEST(RenderFilterBank, EachLaneMatchesItsChannelRunAlone) {
  // Every build this processor runs; lane counts that fill whole vectors, fold a last half
  // vector (1, 2, 3, 4, 6, 10, 12, 14 lanes) or leave one partly filled; frame counts down to one.
  const auto builds = FB::buildsForThisProcessor();
  for (std::size_t b = 0; b < builds.size(); ++b)
    for (int lanes : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 16})
      for (int frames : {1, 2, 3, 512}) {
        SCOPED_TRACE(testing::Message() << builds[b].name << ", " << lanes << " lanes, " << frames << " frames");
        checkAgainstOneAtATime(builds[b].run, lanes, frames, 7u + lanes + frames);
      }
}

TEST(RenderFilterBank, ImpulseThroughOneSectionGivesItsRecurrence) {
  // y[n] = b0 x[n] + b1 x[n−1] + b2 x[n−2] − a1 y[n−1] − a2 y[n−2]
  const double c[5] = {0.5, 0.25, 0.125, -0.5, 0.25};
  double state[2] = {0, 0};
  FB::Lane lane{c, 1, state};
  std::vector<float> block(8 * FB::kMaxLanes, 0.0f);
  block[0] = 1.0f;
  FB::run(&lane, 1, block.data(), 8);
  double y1 = 0, y2 = 0;
  for (int n = 0; n < 8; ++n) {
    const double x0 = n == 0, x1 = n == 1, x2 = n == 2;
    const double y = 0.5 * x0 + 0.25 * x1 + 0.125 * x2 + 0.5 * y1 - 0.25 * y2;
    EXPECT_NEAR(block[n * FB::kMaxLanes], y, 1e-7) << n;
    y2 = y1;
    y1 = y;
  }
}

TEST(RenderFilterBank, TheBuildsTheChoiceIsMadeAmongGiveTheSameBits) {
  // The run chosen per lane count on this processor is one of these, so which one wins the
  // start-up timing never changes what the speakers play.
  const auto builds = FB::buildsForThisProcessor();
  std::vector<std::size_t> fused;
  for (std::size_t b = 1; b < builds.size(); ++b) fused.push_back(b);
  if (fused.empty()) GTEST_SKIP() << "no build with fused multiply-add on this processor";
  for (int lanes = 1; lanes <= FB::kMaxLanes; ++lanes) {
    EXPECT_NE(std::find(fused.begin(), fused.end(), std::size_t(FB::chosenBuild(lanes))), fused.end()) << lanes;
    std::mt19937 rng(lanes);
    std::normal_distribution<float> noise(0, 0.3f);
    std::vector<double> flat;
    for (int k = 0; k < FB::kMaxSections; ++k) {
      const Coeffs c = randomSection(rng);
      flat.insert(flat.end(), {c.b0, c.b1, c.b2, c.a1, c.a2});
    }
    std::vector<float> input(512 * FB::kMaxLanes);
    for (float& v : input) v = noise(rng);
    std::vector<float> first;
    std::vector<double> firstState;
    for (std::size_t b : fused) {
      SCOPED_TRACE(testing::Message() << builds[b].name << ", " << lanes << " lanes");
      std::vector<double> state(FB::kMaxLanes * FB::kMaxSections * 2, 0.0);
      std::vector<FB::Lane> bank;
      for (int j = 0; j < lanes; ++j)
        bank.push_back({flat.data(), 1 + (j * 3) % FB::kMaxSections, state.data() + j * FB::kMaxSections * 2});
      std::vector<float> block = input;
      for (int cycle = 0; cycle < 2; ++cycle) builds[b].run(bank.data(), lanes, block.data(), 512);
      if (first.empty()) {
        first = block, firstState = state;
        continue;
      }
      ASSERT_EQ(0, std::memcmp(block.data(), first.data(), block.size() * sizeof(float)));
      ASSERT_EQ(0, std::memcmp(state.data(), firstState.data(), state.size() * sizeof(double)));
    }
  }
}

TEST(RenderFilterBank, OnlySectionStatesThatAreNotFiniteAreReset) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const double coeffs[3 * 5] = {};
  // Two lanes of three sections: one NaN, one infinity in the second value, one healthy each.
  std::vector<double> state = {1, 2, nan, 3, 4, 5, /**/ 6, -inf, 7, 8, 9, 10};
  const std::vector<double> expected = {1, 2, 0, 0, 4, 5, /**/ 0, 0, 7, 8, 9, 10};
  FB::Lane lanes[2] = {{coeffs, 3, state.data()}, {coeffs, 3, state.data() + 6}};
  FB::resetNonFinite(lanes, 2);
  for (std::size_t i = 0; i < state.size(); ++i) EXPECT_EQ(state[i], expected[i]) << i;
}
