// Cost of one user-defaults write with the file rewritten and synced, at the size the speaker
// store reaches with a few interfaces and calibrations. A fader drag writes on every step.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "platform/defaults/UserDefaults.h"

namespace {

using ambio::platform::UserDefaults;

void BM_SetWithFileRewrite(benchmark::State& state) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("defaults.plist"));
  const auto storedBytes = static_cast<qsizetype>(state.range(0));
  defaults.set("speakers.profiles.v1", QByteArray(storedBytes, 'p'));
  defaults.set("speakers.byDevice.v1", QByteArray(storedBytes / 4, 'd'));
  double trimDb = 0;
  for (auto _ : state) {
    trimDb += 0.5;
    defaults.set("audio.volumeDb", trimDb);
  }
  state.SetBytesProcessed(state.iterations() * (storedBytes + storedBytes / 4));
}
BENCHMARK(BM_SetWithFileRewrite)->Arg(4 << 10)->Arg(64 << 10)->Arg(512 << 10)->Unit(benchmark::kMicrosecond);

void BM_TypedRead(benchmark::State& state) {
  UserDefaults defaults;
  defaults.set("audio.volumeDb", -12.5);
  for (int i = 0; i < 50; ++i) defaults.set(QString("key.%1").arg(i), i);
  for (auto _ : state) benchmark::DoNotOptimize(defaults.doubleValue("audio.volumeDb"));
}
BENCHMARK(BM_TypedRead);

}  // namespace
