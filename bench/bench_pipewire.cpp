// The PipeWire backend's duplex node on a real graph: the time of one cycle (tap → 7.1.4 with
// ten bands per speaker → interface) at 512 frames and 12 channels, and the whole process's CPU
// while playing. Needs a PipeWire server with the test devices; run it inside the test daemon:
//   tests/pipewire-session build/release/bench/bench_pipewire
// Without a server each benchmark is skipped with a message.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "RenderBench.h"
#include "audio/ChainBuilder.h"
#include "audio/OutputEngine.h"
#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/pipewire/PipeWireHardware.h"

namespace {

using namespace ambio;
namespace hw = platform::hw;

constexpr const char* kInterface = "virtual-interface-714";
constexpr double kCycleNs = 512.0 / 48000 * 1e9;

// The backend and an engine rendering the busy 7.1.4 chain to the interface with system audio on.
struct Playing {
  std::shared_ptr<hw::pipewire::PipeWireHardware> backend = hw::pipewire::PipeWireHardware::connect();
  std::unique_ptr<OutputEngine> engine;
  hw::ObjectID interface = 0;

  Playing() {
    if (!backend) return;
    hw::HardwareBackend::install(backend);
    interface = backend->deviceID(kInterface);
    engine = std::make_unique<OutputEngine>();
    engine->setChain(ChainBuilder::build(bench::sevenOneFour(), {}, 12));
    engine->start(kInterface, true);
    backend->waitForLinks(5000);
  }
  ~Playing() {
    engine.reset();
    hw::HardwareBackend::install(nullptr);
  }
  bool ready() const { return backend && interface != 0 && engine && engine->stats().running; }
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_DuplexCycle_714_10Bands(benchmark::State& state) {
  Playing p;
  if (!p.ready()) {
    state.SkipWithError("no PipeWire server with the test devices (run under tests/pipewire-session)");
    return;
  }
  std::uint64_t seen = p.backend->cyclesRun(p.interface);
  double total = 0, longest = 0;
  std::int64_t cycles = 0;
  for (auto _ : state) {
    // One real cycle per iteration: wait for the next, then take the time the node spent in it.
    while (p.backend->cyclesRun(p.interface) == seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
    seen = p.backend->cyclesRun(p.interface);
    const double ns = static_cast<double>(p.backend->lastCycleNs(p.interface));
    state.SetIterationTime(ns * 1e-9);
    total += ns;
    longest = std::max(longest, ns);
    ++cycles;
  }
  state.counters["share_of_cycle_%"] = cycles ? 100.0 * total / static_cast<double>(cycles) / kCycleNs : 0.0;
  state.counters["longest_us"] = longest / 1000.0;
}
BENCHMARK(BM_DuplexCycle_714_10Bands)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_ProcessCpuWhilePlaying(benchmark::State& state) {
  Playing p;
  if (!p.ready()) {
    state.SkipWithError("no PipeWire server with the test devices (run under tests/pipewire-session)");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the start-up
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = cpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu += cpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  state.counters["process_cpu_%_of_a_core"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_ProcessCpuWhilePlaying)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
