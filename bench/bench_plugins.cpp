// Per-cycle cost of the plug-in stage of the render chain: two hosted effects on each of 12
// channels (Debian's eg-amp, a real third-party LV2 plug-in), in place, as the render cycle
// calls them. x_realtime is seconds of 48 kHz audio processed per second of work.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/PluginInstance.h"
#include "platform/plugins/AudioComponent.h"

namespace {

constexpr int kChannels = 12;
constexpr int kPluginsPerChannel = 2;

std::optional<ambio::PluginSlot> ampSlot() {
  for (const auto& component : ambio::platform::AudioComponentManager::componentsMatching({})) {
    if (component.uri != "http://lv2plug.in/plugins/eg-amp") continue;
    ambio::PluginSlot slot;
    slot.type = component.description.type;
    slot.subType = component.description.subType;
    slot.manufacturer = component.description.manufacturer;
    slot.name = QString::fromStdString(component.name);
    return slot;
  }
  return std::nullopt;
}

void BM_PluginChain12x2(benchmark::State& state) {
  const auto frames = static_cast<std::uint32_t>(state.range(0));
  auto slot = ampSlot();
  if (!slot) {
    state.SkipWithError("eg-amp (lv2-examples) is not installed");
    return;
  }
  std::vector<std::shared_ptr<ambio::PluginInstance>> instances;
  for (int i = 0; i < kChannels * kPluginsPerChannel; ++i) instances.push_back(ambio::PluginInstance::load(*slot, 48000));
  std::vector<std::vector<float>> channels(kChannels, std::vector<float>(frames));
  for (auto& channel : channels)
    for (std::uint32_t n = 0; n < frames; ++n) channel[n] = std::sin(0.01f * float(n));

  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) {
      for (int p = 0; p < kPluginsPerChannel; ++p) {
        auto& instance = *instances[c * kPluginsPerChannel + p];
        if (!instance.bypass.load(std::memory_order_relaxed)) instance.process(channels[c].data(), int(frames));
      }
    }
    benchmark::DoNotOptimize(channels.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PluginChain12x2)->Arg(256)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
