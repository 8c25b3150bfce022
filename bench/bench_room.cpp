// The room of the default rig: twelve speaker paths (colouring, room modes, subwoofer low-pass,
// distance and reflections) into one microphone on a drifting clock, with background noise.
// x_realtime = seconds of microphone signal rendered per second of CPU time on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/hardware/virtual/ClockDomain.h"
#include "platform/hardware/virtual/OutputHistory.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/RoomSimulation.h"

namespace {

using namespace ambio::platform::hw;

void BM_RoomTwelveSpeakersIntoOneMicrophone(benchmark::State& state) {
  const Rig rig = Rig::defaultRig();
  const int channels = 16;
  const int cycle = 256;  // the microphone's buffer
  RoomSimulation room(*rig.room, 48000, channels, 512);
  OutputHistory played(channels, 1 << 17);
  ClockDomain output(48000, -12, 0, 0), mic(48000, 40, 1234, 0);

  // Two seconds of white noise on every output channel, played over and over.
  const std::int64_t loopFrames = 96000;
  std::vector<float> noise(static_cast<std::size_t>(loopFrames * channels));
  std::uint32_t seed = 1;
  for (auto& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<std::int32_t>(seed)) * 0.25f / 2147483648.0f;
  }
  std::int64_t playedEnd = 0;
  auto play = [&](std::int64_t until) {
    while (playedEnd < until) {
      const std::int64_t at = playedEnd % loopFrames;
      played.write(playedEnd, noise.data() + at * channels, cycle);
      playedEnd += cycle;
    }
  };
  play(48000);
  std::vector<float> out(static_cast<std::size_t>(cycle));
  std::int64_t micFrom = static_cast<std::int64_t>(mic.sampleAt(output.hostAt(24000)));
  for (auto _ : state) {
    play(static_cast<std::int64_t>(output.sampleAt(mic.hostAt(static_cast<double>(micFrom)))) + 24000);
    room.render(played, output, 120, mic, 192, micFrom, cycle, out.data());
    benchmark::DoNotOptimize(out.data());
    micFrom += cycle;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * cycle / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoomTwelveSpeakersIntoOneMicrophone);

}  // namespace
