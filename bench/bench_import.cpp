// Importing a calibration file whose front-left speaker has n bands, as the calibration menu
// does on the main thread: ten and a hundred import, 90 000 (a hostile file under the import's
// size cap) are refused. The refusal must cost no more than parsing the text: the bands are
// counted before any is decoded.
#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/json/JsonReader.h"
#include "platform/json/JsonWriter.h"

namespace {

using namespace ambio;

SpeakerConfig stereo() {
  SpeakerConfig config;
  config.deviceUID = QStringLiteral("iface");
  config.settings[Speaker::L].channel = 1;
  config.settings[Speaker::R].channel = 2;
  return config;
}

// The export file, compact so that 90 000 bands stay under the size cap as a hand-made file may.
QByteArray fileWithBands(std::size_t n) {
  SpeakerConfig config = stereo();
  config.settings[Speaker::L].eq.resize(n);
  const CalibrationProfile p{QUuid::createUuid(), QStringLiteral("Sala"), config, platform::Date{100}};
  const QByteArray pretty = *platform::json::encodeRecord(p, platform::json::EncodeOptions::exportFile());
  return QJsonDocument::fromJson(pretty).toJson(QJsonDocument::Compact);
}

void BM_ImportBands(benchmark::State& state) {
  const QByteArray file = fileWithBands(static_cast<std::size_t>(state.range(0)));
  platform::UserDefaults defaults;  // in memory
  SpeakerStore store(defaults);
  store.setConfig(stereo());
  for (auto _ : state) {
    try {
      store.importProfile(file);
    } catch (const SpeakerStore::ImportRefused&) {
    }
    state.PauseTiming();
    // One calibration more per import; keep the list at its first one so each import is alike.
    while (store.profiles().size() > 1) store.deleteProfile(store.profiles().back().id);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ImportBands)->Arg(10)->Arg(100)->Arg(90000)->Unit(benchmark::kMillisecond);

// The JSON parse alone, the floor of any refusal that counts the bands on the parsed text.
void BM_ParseImportFile(benchmark::State& state) {
  const QByteArray file = fileWithBands(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::json::parse(file));
  state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ParseImportFile)->Arg(90000)->Unit(benchmark::kMillisecond);

}  // namespace
