// One speaker measured in a simulated room: the sweep plays through the output engine, the
// measurement microphone records it on its own device, and the analysis must find the
// simulated acoustic delay, polarity and colouring.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "audio/engine/OutputEngine.h"
#include "calibration/microphone/SweepMeasurement.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "support/HandRun.h"
#include "support/SweepRun.h"

namespace ambio {
namespace {

namespace hw = platform::hw;
using platform::Clock;

// Magnitude in dB of a peaking section (the textbook audio-EQ peak) at f.
double peakDb(double f, double f0, double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 40), w0 = 2 * std::numbers::pi * f0 / 48000, alpha = std::sin(w0) / (2 * q);
  const double b0 = 1 + alpha * a, b1 = -2 * std::cos(w0), b2 = 1 - alpha * a;
  const double a0 = 1 + alpha / a, a1 = -2 * std::cos(w0), a2 = 1 - alpha / a;
  const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * f / 48000);
  return 20 * std::log10(std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)));
}

struct Room {
  const char* rig;
  const char* micUID;
};

// A world from a rig, the output engine measuring on "iface" and a recorder on `micUID`.
class RoomRig : public ::testing::Test {
 protected:
  void install(hw::Rig rig, const std::string& micUID) {
    recorder.reset();
    engine.reset();
    world = test::installByHand(std::move(rig));
    engine = std::make_unique<OutputEngine>();
    engine->start("iface", false);
    ASSERT_TRUE(engine->stats().running);
    engine->beginMeasuring();
    recorder = std::make_shared<MicRecorder>(world->deviceID(micUID), 0);
    recorder->start();
  }
  static hw::Rig rigFile(const std::string& name) {
    return hw::Rig::fromFile(std::string(AMBIO_TEST_DATA_DIR) + "/rigs/" + name);
  }
  void TearDown() override {
    recorder.reset();
    engine.reset();
    world.reset();
    hw::World::setCurrent(nullptr);
    Clock::reset();
  }

  SweepCapture measure(SweepMeasurement::Request request) {
    return test::runSweep(*engine, recorder, request, [&] { test::step(*world, Clock::fromMilliseconds(20)); }, 240'000);
  }
  // The sentence a measurement fails with, empty when it succeeds.
  std::string failureOf(SweepMeasurement::Request request) {
    try {
      measure(request);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  std::shared_ptr<hw::World> world;
  std::unique_ptr<OutputEngine> engine;
  std::shared_ptr<MicRecorder> recorder;
};

class RoomMeasurement : public RoomRig, public ::testing::WithParamInterface<Room> {
 protected:
  void SetUp() override { install(rigFile(GetParam().rig), GetParam().micUID); }
};

TEST_P(RoomMeasurement, FindsDelayPolarityAndColouring) {
  const auto l = measure({.channel = 1, .lfe = false, .timingReference = std::nullopt, .levelDb = -12,
                          .refLevelDb = std::nullopt, .seconds = 3});
  const double delayMs = 2.5 / 343.0 * 1000;
  EXPECT_NEAR(l.absoluteMs, delayMs, 1000.0 / 48000) << "arrival less latency";
  EXPECT_EQ(l.inverted, std::optional<bool>(false));
  EXPECT_GT(l.snrDb, 40);

  // The shape against the simulated peak of +6 dB at 1 kHz, up to the level of the path.
  const auto& grid = MeasureDSP::grid();
  std::vector<double> offsets;
  for (std::size_t k = 0; k < grid.size(); ++k)
    if (grid[k] >= 100 && grid[k] <= 10000) offsets.push_back(l.response[k] - peakDb(grid[k], 1000, 6, 1.4));
  std::ranges::sort(offsets);
  const double level = offsets[offsets.size() / 2];
  for (std::size_t k = 0; k < grid.size(); ++k)
    if (grid[k] >= 100 && grid[k] <= 10000) {
      EXPECT_NEAR(l.response[k] - level, peakDb(grid[k], 1000, 6, 1.4), 1.0) << grid[k] << " Hz";
    }

  const auto r = measure({.channel = 2, .lfe = false, .timingReference = std::nullopt, .levelDb = -12,
                          .refLevelDb = std::nullopt, .seconds = 3});
  EXPECT_EQ(r.inverted, std::optional<bool>(true));
  EXPECT_NEAR(r.absoluteMs, 3.1 / 343.0 * 1000, 1000.0 / 48000);
}

TEST_P(RoomMeasurement, ArrivalAfterATimingReference) {
  const auto r = measure({.channel = 2, .lfe = false, .timingReference = 3, .levelDb = -12, .refLevelDb = -15,
                          .seconds = 3});
  EXPECT_NEAR(r.arrivalMs, (3.1 - 2.2) / 343.0 * 1000, 1000.0 / 48000);
  EXPECT_NEAR(r.absoluteMs, 3.1 / 343.0 * 1000, 1000.0 / 48000);
}

TEST_P(RoomMeasurement, AnInterfaceThatDoesNotPlayOrAMicrophoneThatStopsFails) {
  const SweepMeasurement::Request request{.channel = 3, .lfe = false, .timingReference = std::nullopt,
                                          .levelDb = -12, .refLevelDb = std::nullopt, .seconds = 1};
  engine->stop();
  EXPECT_EQ(failureOf(request), "La interfaz no está reproduciendo. Comprueba que está encendida.");

  // A microphone on the interface's own input stops with the interface, which then plays nothing.
  install(rigFile(GetParam().rig), GetParam().micUID);
  world->stopMicrophone(GetParam().micUID);
  EXPECT_EQ(failureOf(request), GetParam().micUID == std::string("iface")
                                    ? "La interfaz no está reproduciendo. Comprueba que está encendida."
                                    : "El micrófono dejó de grabar.");
}

// Where the recording is read from: the resampler's margin before the start only as far back
// as the microphone has recorded, never past the start. A microphone opened in the cycle the
// measurement started in has no margin; reading before its first sample waited for ever.
TEST(WindowStart, TheMarginIsWhatTheRecordingHolds) {
  struct Case {
    double marginFrom, start, base, expected;
  };
  const Case cases[] = {
      {936, 1000.4, 0, 936},       // recorded long before: the whole margin
      {936, 1000.4, -1, 936},      // nothing recorded yet: the margin is still asked for
      {936, 1000.4, 1000, 1000},   // opened with the measurement: no margin
      {936, 1000.4, 960, 960},     // part of the margin
      {936, 1000.4, 1200, 1000},   // opened after the start: the start, which is never read
      {1000, 1000, 1000, 1000},    // the output's own clock: the start, margin or not
  };
  for (const auto& c : cases)
    EXPECT_EQ(SweepMeasurement::windowStart(c.marginFrom, c.start, c.base), c.expected)
        << c.marginFrom << " " << c.start << " " << c.base;
}

INSTANTIATE_TEST_SUITE_P(Microphones, RoomMeasurement,
                         ::testing::Values(Room{"calibrator-room-same.json", "iface"},
                                           Room{"calibrator-room.json", "mic-usb"}),
                         [](const auto& info) { return std::string(info.param.micUID == std::string("iface") ? "OnTheOutputDevice" : "OnItsOwnClock"); });

}  // namespace
}  // namespace ambio

namespace ambio {
namespace {

// The same speaker measured by a microphone on the interface's own input and by one on a device
// whose clock runs 100 ppm fast or slow: once the recording is taken onto the output's clock, the
// two must agree across the audible band and in time.
class ClockCorrectionInTheRoom : public RoomRig {
 protected:
  SweepCapture measureWith(const std::string& micUID, double micPpm) {
    auto rig = rigFile(micUID == "iface" ? "calibrator-room-same.json" : "calibrator-room.json");
    for (auto& d : rig.devices)
      if (d.uid == "mic-usb") d.ppm = micPpm;
    rig.room->noiseDb = -120;  // what differs between the recordings is the clock, not the noise
    install(std::move(rig), micUID);
    return measure({.channel = 1, .lfe = false, .timingReference = std::nullopt, .levelDb = -12,
                    .refLevelDb = std::nullopt, .seconds = 3});
  }
};

TEST_F(ClockCorrectionInTheRoom, AMicrophone100ppmOffReadsTheSameResponseAndArrival) {
  const auto own = measureWith("iface", 0);
  const auto& grid = MeasureDSP::grid();
  for (const double ppm : {100.0, -100.0}) {
    SCOPED_TRACE(testing::Message() << ppm << " ppm");
    const auto other = measureWith("mic-usb", ppm);
    ASSERT_EQ(other.response.size(), own.response.size());
    double worst = 0, worstHz = 0;
    for (std::size_t k = 0; k < grid.size(); ++k)
      if (grid[k] >= 20 && grid[k] <= 18000 && std::abs(other.response[k] - own.response[k]) > std::abs(worst)) {
        worst = other.response[k] - own.response[k];
        worstHz = grid[k];
      }
    EXPECT_LE(std::abs(worst), 0.1) << "at " << worstHz << " Hz";
    EXPECT_NEAR(other.absoluteMs, own.absoluteMs, 1000.0 / 48000) << "arrival less latency";
  }
}

}  // namespace
}  // namespace ambio
