// Per-cycle cost of the render chain with two hosted effects on each of 12 channels (Debian's
// eg-amp, a real third-party LV2 plug-in): the whole render cycle of a busy 7.1.4
// configuration with both inserts after each channel's equaliser, and the plug-in stage alone.
// x_realtime is seconds of 48 kHz audio rendered per second of work.
#include <benchmark/benchmark.h>

#include <QUuid>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "RenderBench.h"
#include "audio/engine/ChainBuilder.h"
#include "audio/plugins/PluginInstance.h"
#include "platform/plugins/AudioComponent.h"

using namespace ambio;

namespace {

constexpr int kChannels = 12;
constexpr int kPluginsPerChannel = 2;

std::optional<PluginSlot> ampSlot() {
  for (const auto& component : platform::AudioComponentManager::componentsMatching({})) {
    if (component.uri != "http://lv2plug.in/plugins/eg-amp") continue;
    PluginSlot slot;
    slot.type = component.description.type;
    slot.subType = component.description.subType;
    slot.manufacturer = component.description.manufacturer;
    slot.name = QString::fromStdString(component.name);
    return slot;
  }
  return std::nullopt;
}

// The 7.1.4 configuration with two amp slots per speaker, and their loaded instances.
struct RackedConfig {
  SpeakerConfig config;
  std::map<QUuid, std::shared_ptr<PluginInstance>> instances;
};

// None, with the benchmark marked skipped, where eg-amp is not installed.
std::optional<RackedConfig> rackedConfig(benchmark::State& state) {
  const auto amp = ampSlot();
  if (!amp) {
    state.SkipWithError("eg-amp (lv2-examples) is not installed");
    return std::nullopt;
  }
  RackedConfig racked{bench::sevenOneFour(), {}};
  for (auto& [speaker, setting] : racked.config.settings) {
    for (int p = 0; p < kPluginsPerChannel; ++p) {
      PluginSlot slot = *amp;
      slot.id = QUuid::createUuid();
      racked.instances[slot.id] = PluginInstance::load(slot, 48000);
      setting.plugins.push_back(slot);
    }
  }
  return racked;
}

void setRealtimeCounter(benchmark::State& state, int frames) {
  state.counters["x_realtime"] =
      benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The full render cycle: capture ring read, fold-down, equalisers, both inserts, gain, delay,
// master volume and meters on 12 channels.
void BM_RenderChain12x2Plugins(benchmark::State& state) {
  const int frames = int(state.range(0));
  auto racked = rackedConfig(state);
  if (!racked) return;
  const auto lookup = [&](const QUuid& id) -> std::shared_ptr<RenderInsert> {
    const auto it = racked->instances.find(id);
    return it == racked->instances.end() ? nullptr : it->second;
  };
  OutputEngine engine;
  engine.setChain(ChainBuilder::build(racked->config, {}, kChannels, lookup));
  bench::RenderRig rig(engine, kChannels, frames);
  for (auto _ : state) {
    rig.cycle();
    benchmark::DoNotOptimize(rig.output());
  }
  setRealtimeCounter(state, frames);
}
BENCHMARK(BM_RenderChain12x2Plugins)->Arg(256)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The plug-in stage alone: the 24 instances called in place as the render cycle calls them.
void BM_PluginStage12x2(benchmark::State& state) {
  const int frames = int(state.range(0));
  auto racked = rackedConfig(state);
  if (!racked) return;
  std::vector<std::vector<float>> channels(kChannels, std::vector<float>(frames));
  for (auto& channel : channels)
    for (int n = 0; n < frames; ++n) channel[n] = std::sin(0.01f * float(n));
  std::vector<PluginInstance*> order;
  for (const auto& [id, instance] : racked->instances) order.push_back(instance.get());

  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) {
      for (int p = 0; p < kPluginsPerChannel; ++p) {
        auto& instance = *order[c * kPluginsPerChannel + p];
        if (!instance.bypass.load(std::memory_order_relaxed)) instance.process(channels[c].data(), frames);
      }
    }
    benchmark::DoNotOptimize(channels.data());
  }
  setRealtimeCounter(state, frames);
}
BENCHMARK(BM_PluginStage12x2)->Arg(256)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
