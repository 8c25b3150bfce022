// The PipeWire backend's duplex node on a real graph. Needs a PipeWire server with the test
// devices; run it inside the test daemon (`make bench` does):
//   tests/pipewire-session build/release/bench/bench_pipewire
// Without a server each benchmark is skipped with a message.
//
// BM_AtQuantum/Q forces the graph's cycle to Q frames and reports, with the busy 7.1.4
// configuration (12 channels, ten bands, a trim and a delay each) and system audio on:
// - added_latency_frames: what the application adds between a program and the interface, measured
//   end to end as the streaming test measures it (AddedLatency.h: one recorder hears the same
//   noise burst played straight to the interface and through the tap), the smallest and largest
//   of three runs too;
// - overrun_%: the share of cycles the node finished after the graph's next cycle was due, or
//   missed altogether;
// - node_cpu_us / node_wall_us: the node's CPU time (CLOCK_THREAD_CPUTIME_ID) and wall time per
//   cycle, while a 12-channel program plays and while nothing does (idle);
// - thread_cpu_us: the CPU time per cycle of the whole data thread the node runs on (/proc
//   schedstat), beside fc_thread_cpu_us: the same for PipeWire's own filter-chain running
//   12 × 10 peaking bands on the interface's output in the same graph, in a process of its own;
// - sched_policy, rt_priority: what the data thread got (1 is SCHED_FIFO, 2 SCHED_RR, 0 other).
//
// BM_ErrorsBesideBusyLoops/Q (below) sets the application's node beside a program playing straight
// to the interface, by the server's own count of cycles not finished in time.
// CPU times are steadier than wall times on a loaded machine: wall time includes the time other
// threads held the processor.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "../tests/platform/hardware/pipewire/AddedLatency.h"
#include "../tests/platform/hardware/pipewire/AudioFiles.h"
#include "FilterChainConfig.h"
#include "GraphProfile.h"
#include "RenderBench.h"
#include "audio/engine/ChainBuilder.h"
#include "audio/engine/OutputEngine.h"
#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/pipewire/PipeWireHardware.h"

namespace {

using namespace ambio;
namespace hw = platform::hw;
using Clock = std::chrono::steady_clock;
using test::addedlatency::inputPorts;
using test::addedlatency::kInterface;
using test::addedlatency::kRate;
using test::addedlatency::link;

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
    const auto w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu += cpuSeconds() - c0;
    wall += std::chrono::duration<double>(Clock::now() - w0).count();
  }
  state.counters["process_cpu_%_of_a_core"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_ProcessCpuWhilePlaying)->Iterations(2)->Unit(benchmark::kMillisecond);

// ---- At a forced graph cycle ----

// Runs a command to its end, its output dropped; true when it succeeded.
bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(program, args);
  return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void forceQuantum(int frames) { run("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", QString::number(frames)}); }

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// CPU time a thread has had, in nanoseconds (the first field of its schedstat).
std::int64_t threadCpuNs(long pid, long tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
  std::int64_t ns = 0;
  in >> ns;
  return ns;
}

// The one thread of a PipeWire process other than its main thread: its data thread.
long dataThreadOf(long pid) {
  const QDir tasks(QString("/proc/%1/task").arg(pid));
  for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (t.toLong() != pid) return t.toLong();
  return 0;
}

// `seconds` of noise on 12 channels, at -20 dBFS.
std::vector<float> noise12(double seconds) {
  std::mt19937 rng(7);
  std::normal_distribution<float> n(0.0f, 0.1f);
  std::vector<float> frames(static_cast<std::size_t>(seconds * kRate) * 12);
  for (float& v : frames) v = n(rng);
  return frames;
}

// `seconds` of 12-channel noise played by `player` under the node name `name` into the input ports
// of `node` (the tap's capture sink, or the interface), linked by hand in the order of those
// ports, so nothing of it is lost before the links.
void playTwelveChannels(QProcess& player, const QTemporaryDir& dir, const QString& node, const QString& name,
                        double seconds) {
  const QString noise = dir.filePath(name + ".wav");
  test::writeWav(noise.toStdString(), noise12(seconds), 12);
  player.start("pw-play", {"--target", "0", "-P", "{ node.name = " + name + " }", "--channel-map",
                           "AUX0,AUX1,AUX2,AUX3,AUX4,AUX5,AUX6,AUX7,AUX8,AUX9,AUX10,AUX11", noise});
  const QStringList ports = inputPorts(node);
  for (int c = 0; c < 12 && c < ports.size(); ++c) link(QString("%1:output_AUX%2").arg(name).arg(c), ports[c]);
}

struct Window {
  hw::pipewire::PipeWireDuplexNode::Counters node;
  std::int64_t thread = 0, filterChain = 0;
};

void BM_AtQuantum(benchmark::State& state) {
  const int quantum = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  forceQuantum(quantum);
  Playing p;
  if (!p.ready()) {
    forceQuantum(0);
    state.SkipWithError("no PipeWire server with the test devices (run under tests/pipewire-session)");
    return;
  }
  const auto sched = p.backend->dataThreadScheduling();
  // The capture sink comes once the session manager's default metadata is read, its ports once
  // the session manager has configured it: just after the daemon's start, seconds later.
  QString sink;
  const bool tapping = waitFor([&] {
    sink = QString::fromStdString(p.backend->captureSinkName());
    const auto v = p.backend->nodeCounters(p.interface);
    return !sink.isEmpty() && v.cycles > 20 && p.backend->lastCycleNs(p.interface) > 0 && inputPorts(sink).size() >= 12;
  }, 15000);
  if (!tapping) {
    forceQuantum(0);
    state.SkipWithError("the tap's capture sink and its ports did not come");
    return;
  }

  // PipeWire's filter-chain on the interface's output, in a process of its own.
  const QString fcConf = dir.filePath("fc.conf");
  {
    std::ofstream(fcConf.toStdString()) << bench::filterChainConfig();
  }
  QProcess fc;
  fc.setStandardOutputFile(dir.filePath("fc.log"));
  fc.setStandardErrorFile(dir.filePath("fc.log"), QIODevice::Append);
  fc.start("pipewire", {"-c", fcConf});
  for (int c = 0; c < 12; ++c)
    link(QString(kInterface) + ":monitor_" + bench::kFilterChainPositions[c], QString("ambio-bench-fc.in:input_%1").arg(c + 1));
  link("ambio-bench-fc.out:output_1", "system-output:playback_FL");
  link("ambio-bench-fc.out:output_2", "system-output:playback_FR");
  long fcThread = 0;
  waitFor([&] { return (fcThread = dataThreadOf(fc.processId())) != 0; }, 5000);

  auto snapshot = [&] {
    Window w;
    w.node = p.backend->nodeCounters(p.interface);
    w.thread = threadCpuNs(::getpid(), sched.tid);
    w.filterChain = threadCpuNs(fc.processId(), fcThread);
    return w;
  };
  struct Figures {
    double nodeCpuUs = 0, nodeWallUs = 0, threadCpuUs = 0, fcCpuUs = 0;
    std::uint64_t cycles = 0, late = 0, missed = 0;
  };
  auto measure = [&](double seconds) {
    const Window a = snapshot();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const Window b = snapshot();
    Figures f;
    f.cycles = b.node.cycles - a.node.cycles;
    const double n = f.cycles ? static_cast<double>(f.cycles) : 1.0;
    f.nodeCpuUs = static_cast<double>(b.node.cpuNs - a.node.cpuNs) / n / 1000;
    f.nodeWallUs = static_cast<double>(b.node.wallNs - a.node.wallNs) / n / 1000;
    f.threadCpuUs = static_cast<double>(b.thread - a.thread) / n / 1000;
    f.fcCpuUs = static_cast<double>(b.filterChain - a.filterChain) / n / 1000;
    f.late = b.node.late - a.node.late;
    f.missed = (b.node.missedFrames - a.node.missedFrames) / static_cast<std::uint64_t>(quantum);
    return f;
  };

  Figures playing, idle;
  std::vector<long> latencies;
  for (auto _ : state) {
    QProcess player;
    playTwelveChannels(player, dir, sink, "ambio-bench-program", 12);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    playing = measure(3);
    player.kill();
    player.waitForFinished(5000);
    // Idle: the filters' states decay towards silence (into denormal numbers without
    // flush-to-zero) for a few seconds first.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    idle = measure(3);

    // Latency through a chain that passes the tap unchanged.
    p.engine->setChain(OutputEngine::Chain::passthrough(12));
    for (int r = 0; r < 3; ++r)
      latencies.push_back(test::addedlatency::measure(dir, sink.toStdString(), QString("bench%1").arg(r)).value_or(-1));
  }
  fc.terminate();
  fc.waitForFinished(5000);
  forceQuantum(0);
  if (fcThread == 0) {
    QFile log(dir.filePath("fc.log"));
    log.open(QIODevice::ReadOnly);
    std::fprintf(stderr, "the filter-chain did not run:\n%s\n", log.readAll().right(2000).constData());
  }

  std::sort(latencies.begin(), latencies.end());
  const auto cycles = playing.cycles + idle.cycles + playing.missed + idle.missed;
  state.counters["added_latency_frames"] = static_cast<double>(latencies[latencies.size() / 2]);
  state.counters["added_latency_min"] = static_cast<double>(latencies.front());
  state.counters["added_latency_max"] = static_cast<double>(latencies.back());
  state.counters["overrun_%"] =
      cycles ? 100.0 * static_cast<double>(playing.late + idle.late + playing.missed + idle.missed) / static_cast<double>(cycles) : 0;
  state.counters["node_cpu_us_playing"] = playing.nodeCpuUs;
  state.counters["node_cpu_us_idle"] = idle.nodeCpuUs;
  state.counters["node_wall_us_playing"] = playing.nodeWallUs;
  state.counters["node_wall_us_idle"] = idle.nodeWallUs;
  state.counters["thread_cpu_us_playing"] = playing.threadCpuUs;
  state.counters["thread_cpu_us_idle"] = idle.threadCpuUs;
  state.counters["fc_thread_cpu_us_playing"] = playing.fcCpuUs;
  state.counters["fc_thread_cpu_us_idle"] = idle.fcCpuUs;
  state.counters["sched_policy"] = sched.policy & ~SCHED_RESET_ON_FORK;
  state.counters["rt_priority"] = sched.priority;
}
BENCHMARK(BM_AtQuantum)->Arg(256)->Arg(512)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond);

// Two busy loops per core, as long as they live: ordinary threads spinning.
class BusyLoops {
 public:
  BusyLoops() {
    const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i)
      threads_.emplace_back([this] {
        volatile std::uint64_t x = 0;
        while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
      });
  }
  ~BusyLoops() {
    stop_.store(true);
    for (auto& t : threads_) t.join();
  }
  std::size_t count() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// BM_ErrorsBesideBusyLoops/Q: at a graph cycle of Q frames, beside two busy loops per core, the
// share of cycles in which a node had not finished its part when the cycle ended, as the server's
// profiler reports it (GraphProfile.h), over `kSeconds`:
// - app_node_errors_%: the application's node, rendering the busy 7.1.4 chain with system audio
//   on while a 12-channel program plays into the tap; app_program_errors_%: that program;
// - direct_program_errors_%: the same program playing straight to the interface, the application
//   not running;
// - node_overrun_%: the application's own count for its node (finished after the next cycle was
//   due, or missed), as BM_AtQuantum reports it.
void BM_ErrorsBesideBusyLoops(benchmark::State& state) {
  constexpr int kSeconds = 20;
  const int quantum = static_cast<int>(state.range(0));
  QTemporaryDir dir;
  forceQuantum(quantum);
  bench::GraphProfile profile;
  BusyLoops busy;
  bench::GraphProfile::Count node, program, direct;
  double overrun = 0;
  for (auto _ : state) {
    {
      Playing p;
      QString sink;
      const bool tapping = p.ready() && waitFor([&] {
        sink = QString::fromStdString(p.backend->captureSinkName());
        return !sink.isEmpty() && inputPorts(sink).size() >= 12;
      }, 15000);
      if (!tapping) {
        forceQuantum(0);
        state.SkipWithError("no PipeWire server with the test devices, or no capture sink (run under tests/pipewire-session)");
        return;
      }
      QProcess player;
      playTwelveChannels(player, dir, sink, "ambio-bench-program", kSeconds + 5);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      profile.reset();
      const auto before = p.backend->nodeCounters(p.interface);
      std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
      const auto after = p.backend->nodeCounters(p.interface);
      node = profile.of("tessaro-ambio.io.");
      program = profile.of("ambio-bench-program");
      const double cycles = static_cast<double>(after.cycles - before.cycles);
      const double bad = static_cast<double>(after.late - before.late) +
                         static_cast<double>(after.missedFrames - before.missedFrames) / quantum;
      overrun = cycles > 0 ? 100.0 * bad / (cycles + static_cast<double>(after.missedFrames - before.missedFrames) / quantum) : 0;
      player.kill();
      player.waitForFinished(5000);
    }
    QProcess player;
    playTwelveChannels(player, dir, kInterface, "ambio-bench-direct", kSeconds + 5);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    profile.reset();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    direct = profile.of("ambio-bench-direct");
    player.kill();
    player.waitForFinished(5000);
  }
  forceQuantum(0);
  state.counters["busy_loops"] = static_cast<double>(busy.count());
  state.counters["app_node_cycles"] = static_cast<double>(node.cycles);
  state.counters["app_node_errors_%"] = node.errorPercent();
  state.counters["app_program_errors_%"] = program.errorPercent();
  state.counters["direct_program_cycles"] = static_cast<double>(direct.cycles);
  state.counters["direct_program_errors_%"] = direct.errorPercent();
  state.counters["node_overrun_%"] = overrun;
}
BENCHMARK(BM_ErrorsBesideBusyLoops)->Arg(128)->Arg(256)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
