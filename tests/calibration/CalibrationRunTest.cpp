// A whole calibration in a simulated 5.1 room, with the microphone on the interface's own input
// and again on a USB microphone on its own drifting clock: the results must find the simulated
// truth, and once applied, pink noise through the chain must reach the microphone level-matched
// and with the target's shape.
#include <QCoreApplication>
#include <algorithm>
#include <cmath>

#include "RoomRunFixture.h"
#include "audio/render/RenderDSP.h"
#include "calibration/settings/CalibrationBackups.h"

namespace ambio::test {
namespace {

// Welch power spectrum (Hann, 16384 points, half overlap), averaged over a third of an octave
// around each grid point: steady enough for a tolerance of a decibel or so.
std::vector<double> spectrumDb(std::span<const float> signal) {
  constexpr std::size_t n = 16384;
  std::vector<double> power(n / 2, 0.0);
  platform::RealFFT fft(n);
  std::vector<float> frame(n);
  for (std::size_t start = 0; start + n <= signal.size(); start += n / 2) {
    for (std::size_t i = 0; i < n; ++i)
      frame[i] = signal[start + i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
    const auto spectrum = fft.forward(frame);
    for (std::size_t k = 1; k < n / 2; ++k)
      power[k] += double(spectrum.re[k]) * spectrum.re[k] + double(spectrum.im[k]) * spectrum.im[k];
  }
  const double binHz = MeasureDSP::kSampleRate / n;
  std::vector<double> db;
  for (const double f : MeasureDSP::grid()) {
    const auto lo = static_cast<std::size_t>(std::ceil(f * std::pow(2.0, -1.0 / 6) / binHz));
    const auto hi = std::min(static_cast<std::size_t>(std::floor(f * std::pow(2.0, 1.0 / 6) / binHz)), n / 2 - 1);
    double sum = 0;
    for (std::size_t k = lo; k <= hi; ++k) sum += power[k];
    db.push_back(10 * std::log10(std::max(sum / double(hi - lo + 1), 1e-30)));
  }
  return db;
}

// The spectrum of the engine's own test noise, the reference the microphone's is compared with.
const std::vector<double>& testNoiseDb() {
  static const std::vector<double> db = [] {
    RenderDSP::PinkNoise noise;
    std::vector<float> samples(static_cast<std::size_t>(60 * MeasureDSP::kSampleRate));
    for (auto& s : samples) s = noise.next();
    return spectrumDb(samples);
  }();
  return db;
}

struct Microphone {
  const char* uid;
  const char* name;
};

class CalibrationRun : public RoomRun, public ::testing::WithParamInterface<Microphone> {};

TEST_P(CalibrationRun, FiveOneRoomAtThreePointsFindsTheRoomAndCorrectsIt) {
  installRoom(roomRig(), GetParam().uid);
  // What the user sees during the frequency pass.
  std::set<QString> statuses;
  bool waitedBeforePointOne = false;
  onStep = [&] {
    if (calibrator->stage() != RoomCalibrator::Stage::frequency) return;
    statuses.insert(calibrator->status());
    waitedBeforePointOne |= calibrator->phase() == Phase::waitingForPosition(1);
  };
  ASSERT_TRUE(runCalibration());
  ASSERT_FALSE(calibrator->error()) << calibrator->error()->toStdString();
  ASSERT_EQ(calibrator->phase(), Phase::results());
  EXPECT_EQ(calibrator->donePositions(), (std::set<int>{1, 2, 3}));
  for (const Speaker s : SpeakerLayout(SpeakerLayout::s51).speakers())
    EXPECT_EQ(calibrator->captures().at(s).size(), 3u) << s.rawValue().toStdString();
  EXPECT_EQ(calibrator->selected(), std::optional<Speaker>(Speaker::L));
  EXPECT_FALSE(waitedBeforePointOne) << "the microphone is still where the level pass ran";
  EXPECT_TRUE(statuses.contains(QString::fromUtf8("Punto 2 de 3 · Frontal izquierdo")));
  EXPECT_TRUE(statuses.contains(QString::fromUtf8("Punto 3 de 3 · Envolvente derecho")));

  // Timed against the reference (C) at point 1 only, and only with the microphone on its own device.
  const auto& captures = calibrator->captures();
  const bool ownDevice = std::string(GetParam().uid) != "iface";
  const double lAfterCMs = (3.0 - 2.8) / kMetresPerMs;
  EXPECT_EQ(captures.at(Speaker::C)[0].arrivalMs == 0, ownDevice);
  for (std::size_t point = 0; point < 3; ++point) {
    const auto& l = captures.at(Speaker::L)[point];
    const bool timed = ownDevice && point == 0;
    EXPECT_EQ(std::fabs(l.arrivalMs - lAfterCMs) < 0.05, timed) << "point " << point + 1;
  }

  const QString polarityWarning =
      QString::fromUtf8("Polaridad invertida respecto al resto: revisa el cable (+/−) de este altavoz.");
  for (const auto& t : kMains) {
    const auto& r = result(t.speaker);
    SCOPED_TRACE(t.speaker.rawValue().toStdString());
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.delayMs);
    EXPECT_NEAR(*r.delayMs, (kLatestM - t.distanceM) / kMetresPerMs, 0.1);
    ASSERT_TRUE(r.distanceM);
    EXPECT_NEAR(*r.distanceM, t.distanceM, 0.02);
    EXPECT_EQ(std::ranges::count(r.warnings, polarityWarning), t.inverted ? 1 : 0);
    EXPECT_NEAR(r.trimDb, kQuietestDb - t.gainDb, 0.3);
    EXPECT_LE(r.bands.size(), 8u);
  }
  const auto& sub = result(Speaker::LFE);
  EXPECT_TRUE(sub.ok);
  EXPECT_FALSE(sub.distanceM) << "the subwoofer's distance is not shown once delays are computed";

  // Applied: the chain the coordinator would install, pink noise through each speaker in turn.
  calibrator->apply();
  ASSERT_TRUE(calibrator->applied());
  EXPECT_EQ(store->config()->targetCurve, calibrator->settings().target);
  installChain();
  std::vector<double> levels;
  for (const auto& t : kMains) {
    SCOPED_TRACE(t.speaker.rawValue().toStdString());
    engine->setTest(static_cast<int>(t.speaker), 0.5f);
    const auto heard = listen(0.5, 8);
    ASSERT_FALSE(heard.empty());
    levels.push_back(MeasureDSP::bandPowerDb(heard, {500, 2500}));

    const auto& r = result(t.speaker);
    const auto heardDb = spectrumDb(heard);
    const auto& grid = MeasureDSP::grid();
    std::vector<double> deviation;
    for (std::size_t k = 0; k < grid.size(); ++k)
      if (grid[k] >= 100 && grid[k] <= 10000) deviation.push_back(heardDb[k] - testNoiseDb()[k] - r.target[k]);
    auto sorted = deviation;
    std::ranges::sort(sorted);
    const double offset = sorted[sorted.size() / 2];
    std::size_t i = 0;
    for (std::size_t k = 0; k < grid.size(); ++k) {
      if (grid[k] >= 100 && grid[k] <= 10000) {
        EXPECT_NEAR(deviation[i++] - offset, 0, t.fitToleranceDb) << grid[k] << " Hz";
      }
    }
  }
  engine->setTest(-1, 0);
  double mean = 0;
  for (const double level : levels) mean += level / static_cast<double>(levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i)
    EXPECT_NEAR(levels[i], mean, 0.5) << kMains[i].speaker.rawValue().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Microphones, CalibrationRun,
                         ::testing::Values(Microphone{"iface", "OnTheOutputDevice"},
                                           Microphone{"mic-usb", "OnASecondDevice"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ambio::test
