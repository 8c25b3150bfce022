// A try-out of every installed third-party effect, run by hand when LV2 sets are installed
// (see docs/plugins.md): --gtest_also_run_disabled_tests --gtest_filter='*ThirdParty*'.
// It loads, renders and releases each listed plug-in and prints what happened.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <chrono>
#include <random>
#include <thread>

#include "RenderHelper.h"
#include "platform/plugins/AudioUnit.h"

using namespace ambio::platform;
using namespace ambio::testing;

TEST(ThirdPartyTryout, DISABLED_EveryListedEffectLoadsRendersAndReleases) {
  // The fixed seed repeats the same noise sequence from run to run, but the generator is shared,
  // so a plug-in's share of it depends on how many were rendered before.
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  int loaded = 0, failed = 0;
  for (const auto& component : AudioComponentManager::componentsMatching({})) {
    if (component.uri.find("tessaro.example") != std::string::npos) continue;
    // The try sits inside the loop so that an AudioUnitError from one plug-in is printed and
    // counted, and the next one still gets its turn.
    try {
      auto unit = AudioUnit::instantiate(component.description, 48000, 256);
      std::uint32_t channels = unit->outputFormat().channels;
      // renderOnce has just two output buffers, so more channels would index past them. A skipped
      // unit counts neither as loaded nor as failed.
      if (channels == 0 || channels > 2) {
        std::printf("SKIP %s (%u outputs)\n", component.uri.c_str(), channels);
        continue;
      }
      unit->allocateRenderResources();
      std::vector<float> input(256);
      double energyIn = 0, energyOut = 0;
      bool finite = true;
      int failures = 0;
      // 200 cycles of 256 frames are 51200 frames, a little over one second of sound at 48000 Hz.
      for (int cycle = 0; cycle < 200; ++cycle) {
        for (float& x : input) {
          x = noise(random);
          energyIn += double(x) * x;
        }
        auto result = renderOnce(*unit, input, channels);
        if (result.status != 0) ++failures;
        for (float y : result.left) {
          // One NaN or infinity in any cycle keeps this false to the end. Only channel 0 is looked
          // at, since renderOnce returns no other.
          finite = finite && std::isfinite(y);
          energyOut += double(y) * y;
        }
      }
      // The ratio compares energies, so a plain gain of 0.5 prints as 0.250. BAD lines still add
      // to the loaded count, and nothing here is asserted.
      std::printf("%s %s | %s | %u ch | out/in %.3f | editor %s | params %zu\n",
                  finite && failures == 0 ? "OK  " : "BAD ", component.name.c_str(), component.uri.c_str(), channels,
                  energyIn > 0 ? energyOut / energyIn : 0.0, unit->x11Ui() ? "x11" : "-",
                  unit->controlPorts().size());
      ++loaded;
    } catch (const AudioUnitError& error) {
      std::printf("FAIL %s | %s | %s\n", component.name.c_str(), component.uri.c_str(), error.what());
      ++failed;
    }
  }
  std::printf("loaded %d, failed %d\n", loaded, failed);
}

// x42's IR convolver takes its impulse response as a file parameter and reads it in its
// worker: with the delta response it ships, the output should be the input. Prints what
// happened (see docs/plugins.md).
TEST(ThirdPartyTryout, DISABLED_X42ConvolverTakesAnImpulseResponseFile) {
  ComponentDescription codes;
  for (const auto& component : AudioComponentManager::componentsMatching({}))
    if (component.uri == "http://gareus.org/oss/lv2/zeroconvolv#CfgMono") codes = component.description;
  // The codes start zeroed, so a subType still at 0 means the loop found no match.
  ASSERT_NE(codes.subType, 0u) << "x42-plugins is not installed";
  auto unit = AudioUnit::instantiate(codes, 48000, 256);
  unit->allocateRenderResources();
  const auto parameters = unit->fileParameters();
  ASSERT_EQ(parameters.size(), 1u);
  std::printf("file parameter %s (%s)\n", parameters[0].uri.c_str(), parameters[0].label.c_str());
  ASSERT_TRUE(unit->setFileParameter(parameters[0].uri, "/usr/lib/lv2/zeroconvo.lv2/ir/delta-48k.wav"));
  std::vector<float> input(256);
  // Every cycle feeds this same block, so the input repeats every 256 frames and a constant delay
  // in the plug-in leaves the energy of a settled output block unchanged.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.05f * float(i));
  double energyIn = 0, energyOut = 0;
  for (int cycle = 0; cycle < 400; ++cycle) {
    auto result = renderOnce(*unit, input);
    // The first 300 cycles, at least 600 ms with their sleeps, give the worker time to read the
    // file; only the last 100 are measured.
    if (cycle < 300) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
      energyIn += double(input[i]) * input[i];
      energyOut += double(result.left[i]) * result.left[i];
    }
  }
  std::printf("out/in after loading %.3f\n", energyOut / energyIn);
  int notes = 0;
  unit->takeEvents([&](std::uint32_t, std::uint32_t, const void*) { ++notes; });
  std::printf("notifications to an editor: %d\n", notes);
}
