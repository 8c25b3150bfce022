// The engine on a virtual interface run cycle by cycle: what the device played.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineHarness.h"
#include "support/Wait.h"
#include "audio/eq/Biquad.h"
#include "audio/engine/ChainBuilder.h"
#include "audio/eq/ParametricEQ.h"
#include "audio/render/RenderDSP.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;

namespace {

// Drives an output engine through a virtual device and checks the exact samples that left each
// output. Most tests install a manual world, start the engine, hand over a chain, test tone or
// measurement, run cycles and read back what was played. With the one-block lead set up by the
// fixture, input and output line up frame by frame, so many checks can demand exact equality. The
// start tests instead read the engine's reported state under wrong rates and injected faults, and
// the last one lets a device thread run freely against changing values.
constexpr int kFrames = 512;

// One interface of `channels` outputs with the engine started on it and its capture ring fed
// by the test: every cycle plays the block fed before the previous cycle.
class EngineOnDevice : public ::testing::Test {
 protected:
  // The world has to exist before the engine starts, because the engine finds "test-out" in the
  // installed world. Starting with false leaves the capture off, so the ring holds just what the
  // test feeds.
  void startOn(int channels, double rate = 48000) {
    world_ = std::make_unique<ManualWorld>(oneInterfaceRig(channels, rate, kFrames));
    channels_ = channels;
    device_ = (*world_)->deviceID("test-out");
    engine_ = std::make_unique<OutputEngine>();
    engine_->start("test-out", false);
    engine_->captureQueue().sync([] {});  // the teardown that start queued has run
    // Done after the sync above, so that the queued teardown cannot touch the ring once the test
    // has begun to fill it.
    engine_->resetCaptureRing(channels);
    // This silent block is the one-block lead: the first cycle of play() consumes it, and input
    // block k is heard in cycle k + 1.
    feedCapture(*engine_, channels, kFrames, [](int, int) { return 0.0f; });
  }
  // The engine goes first, while the world and the device it plays on still exist.
  void TearDown() override {
    engine_.reset();
    world_.reset();
  }

  // Feeds `cycles` blocks taken from input(channel, frame) and runs as many device cycles.
  // Returns what each channel played, aligned with the input's frames.
  std::vector<std::vector<float>> play(int cycles, const std::function<float(int, std::int64_t)>& input) {
    // Device time at which the first cycle of this call began, taken as playedUpTo less one block
    // once that cycle has run.
    std::int64_t from = 0;
    for (int k = 0; k < cycles; ++k) {
      feedCapture(*engine_, channels_, kFrames, [&](int c, int m) { return input(c, std::int64_t(k) * kFrames + m); });
      EXPECT_EQ((*world_)->runCycles(1), 1);
      if (k == 0) from = (*world_)->playedUpTo(device_) - kFrames;  // the device's clock does not start at 0
    }
    // The first cycle is left out because it plays the block fed earlier, so n cycles give n - 1
    // blocks: play(4) returns 1536 frames per channel and play(1) would return none. The last
    // block fed is never part of the result.
    std::vector<std::vector<float>> out(channels_);
    // Frame f of the input plays in the cycle after the one it was fed before.
    for (int c = 0; c < channels_; ++c)
      out[c] = (*world_)->playedOutput(device_, c, from + kFrames, std::size_t(cycles - 1) * kFrames);
    return out;
  }

  SpeakerConfig fiveOne() const {
    SpeakerConfig config = test::layoutOnOutputs("test-out", SpeakerLayout::s51);
    return config;
  }

  // Declared before the engine, so that member destruction would also release the engine first.
  std::unique_ptr<ManualWorld> world_;
  std::unique_ptr<OutputEngine> engine_;
  hw::ObjectID device_ = 0;
  int channels_ = 0;
};

float impulseAt(std::int64_t frame, std::int64_t at) { return frame == at ? 1.0f : 0.0f; }

}  // namespace

TEST_F(EngineOnDevice, StartsAndReportsTheDevice) {
  startOn(8);
  const auto stats = engine_->stats();
  EXPECT_TRUE(stats.running);
  EXPECT_EQ(stats.outChannels, 8);
  EXPECT_FALSE(stats.lastError);
  EXPECT_EQ(engine_->outDevice(), device_);
}

TEST_F(EngineOnDevice, ASampleLeavesWithItsSpeakersGainPolarityAndDelay) {
  startOn(8);
  auto config = fiveOne();
  config.masterDb = -1;
  auto& c = config.settings[Speaker::C];
  c.trimDb = -6;
  c.invert = true;
  c.delayMs = 12.5;  // 600 samples
  engine_->setChain(ChainBuilder::build(config, {}, 8));
  const auto out = play(4, [](int ch, std::int64_t f) { return ch == 2 || ch == 6 ? impulseAt(f, 100) : 0.0f; });
  // Each gain is rounded to float before the product, since the comparison below is exact and a
  // single power for -7 dB could differ in the last bit. The result is about -0.447, negative
  // because of the inversion.
  const float gain = -static_cast<float>(std::pow(10.0, -6 / 20.0)) * static_cast<float>(std::pow(10.0, -1 / 20.0));
  for (std::size_t i = 0; i < out[2].size(); ++i) {
    // The impulse enters at frame 100 and the delay adds 12.5 ms x 48 = 600 frames, hence 700,
    // inside the 1536 frames returned.
    ASSERT_EQ(out[2][i], i == 700 ? gain : 0.0f) << i;
    ASSERT_EQ(out[6][i], i == 100 ? 1.0f : 0.0f) << i << ": a channel without a speaker passes as it came";
  }
}

TEST_F(EngineOnDevice, TheEqualiserHasTheResponseOfItsDesignedSections) {
  startOn(2);
  auto config = fiveOne();
  config.layout = SpeakerLayout::stereo;
  EQBand peak, shelf, highPass;
  peak.freq = 1000, peak.gainDb = 6, peak.q = 2;
  shelf.type = EQType::highShelf, shelf.freq = 8000, shelf.gainDb = -4, shelf.q = 0.7;
  highPass.type = EQType::highPass, highPass.freq = 60, highPass.q = 0.7;
  config.settings[Speaker::L].eq = {peak, shelf, highPass};
  engine_->setChain(ChainBuilder::build(config, {}, 2));
  // Nine cycles return 4096 frames of impulse response, long enough for the slowest section, the
  // 60 Hz high-pass, to die away.
  const auto out = play(9, [](int ch, std::int64_t f) { return ch == 0 ? impulseAt(f, 0) : 0.0f; });
  // Reference: the same sections in direct form I, y = b0x + b1x1 + b2x2 − a1y1 − a2y2.
  std::vector<double> h(out[0].size(), 0.0);
  h[0] = 1.0;
  // The sections run in series: each filters in place what the previous one left in h, starting
  // from zeroed state.
  for (const Biquad& s : ParametricEQ::coefficients(config.settings[Speaker::L].eq, 48000)) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& v : h) {
      const double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
      // The older values must be shifted first; assigning x1 before x2 would lose a sample of
      // history.
      x2 = x1, x1 = v, y2 = y1, y1 = y;
      v = y;
    }
  }
  for (std::size_t i = 0; i < h.size(); ++i) ASSERT_NEAR(out[0][i], h[i], 2e-6) << i;
  // And its magnitude at the peak's centre: +6 dB on top of the other two sections.
  double re = 0, im = 0;
  // One bin of a Fourier sum at 1000 Hz. The squared magnitude needs 10 log10, not 20. The 60 Hz
  // high-pass and 8 kHz shelf barely act here, so the total stays within 0.3 dB of the peak's 6.
  for (std::size_t i = 0; i < h.size(); ++i) {
    re += out[0][i] * std::cos(2 * M_PI * 1000 * i / 48000.0);
    im -= out[0][i] * std::sin(2 * M_PI * 1000 * i / 48000.0);
  }
  EXPECT_NEAR(10 * std::log10(re * re + im * im), 6.0, 0.3);
}

TEST_F(EngineOnDevice, ListeningAsStereoFoldsTheCentreIntoTheFronts) {
  startOn(6);
  engine_->setChain(ChainBuilder::build(fiveOne(), {.listenAs = ListenAs::stereo}, 6));
  const auto out = play(2, [](int ch, std::int64_t f) { return ch == 2 ? impulseAt(f, 10) : 0.0f; });
  // Compared exactly, so the fold uses 0.7071 itself rather than a fuller value of 1/√2.
  EXPECT_EQ(out[0][10], 0.7071f);
  EXPECT_EQ(out[1][10], 0.7071f);
  for (int ch = 2; ch < 6; ++ch) EXPECT_EQ(out[ch][10], 0.0f) << ch;
}

TEST_F(EngineOnDevice, SoloLeavesOnlyTheSoloedSpeakerAudible) {
  startOn(6);
  engine_->setChain(ChainBuilder::build(fiveOne(), {.soloed = {Speaker::C}}, 6));
  // Every channel gets the same impulse, so a silent output proves muting and not a lack of input.
  const auto out = play(2, [](int, std::int64_t f) { return impulseAt(f, 10); });
  for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(out[ch][10], ch == 2 ? 1.0f : 0.0f) << ch;
}

TEST_F(EngineOnDevice, TestNoiseRampsInOnItsChannel) {
  startOn(4);
  engine_->setTest(3, 0.25f);
  const auto out = play(3, [](int, std::int64_t) { return 0.0f; });
  // The noise started one cycle before the aligned output begins.
  RenderDSP::PinkNoise reference;
  float env = 0;
  std::vector<float> expected;
  for (int i = 0; i < 3 * kFrames; ++i) {
    // The envelope steps before it scales the sample, and the noise advances once per sample;
    // either order changed would break the exact match below.
    env = RenderDSP::approach(env, 0.25f, RenderDSP::kTestEnvelopeStep);
    expected.push_back(reference.next() * env);
  }
  for (std::size_t i = 0; i < out[3].size(); ++i) {
    // Skips the 512 samples of the first cycle, which play() does not return.
    ASSERT_EQ(out[3][i], expected[i + kFrames]) << i;
    ASSERT_EQ(out[0][i], 0.0f);
  }
}

TEST_F(EngineOnDevice, AMeasurementPlaysAtItsOffsetsFromItsStampedStart) {
  startOn(4);
  std::vector<float> signal(300);
  // A ramp without zeros or repeated values, so a shift by one frame cannot go unnoticed.
  for (int i = 0; i < 300; ++i) signal[i] = float(i + 1) / 300.0f;
  auto m = std::make_shared<OutputEngine::Measurement>(
      signal, std::vector<OutputEngine::Measurement::Entry>{{0, 0, 1.0f}, {3, 700, 0.5f}}, false);
  engine_->beginMeasuring();
  (*world_)->runCycles(1);
  engine_->setMeasurement(m);
  // Handing the measurement over does not stamp it; -1 stands until a device cycle begins playing
  // it.
  EXPECT_EQ(m->startSample(), -1.0);
  (*world_)->runCycles(3);
  ASSERT_GE(m->startSample(), 0.0);
  EXPECT_TRUE(m->done());
  const auto start = static_cast<std::int64_t>(m->startSample());
  const auto ch0 = (*world_)->playedOutput(device_, 0, start, 1200);
  const auto ch3 = (*world_)->playedOutput(device_, 3, start, 1200);
  // Output 3 starts 700 frames in at half gain and ends at frame 1000, which the three cycles
  // (1536 frames) cover.
  for (int i = 0; i < 1200; ++i) {
    ASSERT_EQ(ch0[i], i < 300 ? signal[i] : 0.0f) << i;
    ASSERT_EQ(ch3[i], i >= 700 && i < 1000 ? 0.5f * signal[i - 700] : 0.0f) << i;
  }
}

TEST(EngineStart, FailuresAreReportedAsSentences) {
  struct Case {
    const char* name;
    double rate;
    std::string uid;
    std::optional<std::string> error;
  } cases[] = {
      {"47999.5 Hz is close enough", 47999.5, "test-out", std::nullopt},
      {"47999 Hz", 47999, "test-out", "La interfaz está a 47999 Hz; configúrala a 48000 Hz"},
      {"44100 Hz", 44100, "test-out", "La interfaz está a 44100 Hz; configúrala a 48000 Hz"},
      {"another interface", 48000, "missing", "No se encuentra la interfaz de audio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world and engine for each case, with the engine declared second so it is destroyed
    // before its world.
    ManualWorld world(oneInterfaceRig(2, c.rate));
    OutputEngine engine;
    engine.start(c.uid, true);
    const auto stats = engine.stats();
    EXPECT_EQ(stats.lastError, c.error);
    EXPECT_EQ(stats.running, !c.error);
    // Without an output callback the capture is never queued.
    EXPECT_EQ(stats.capture, c.error ? OutputEngine::CaptureState::off() : OutputEngine::CaptureState::starting());
  }
}

// Here the callback is created and only the device's start fails, so unlike a failed creation the
// capture is still queued and the output count is known. The fault's status appears unchanged in
// the sentence.
TEST(EngineStart, ADeviceThatDoesNotStartStillQueuesTheCapture) {
  auto rig = oneInterfaceRig(2);
  hw::Rig::Fault fault;
  fault.call = "start";
  fault.device = "test-out";
  fault.status = -10875;
  rig.faults.push_back(fault);
  ManualWorld world(rig);
  OutputEngine engine;
  engine.start("test-out", true);
  const auto stats = engine.stats();
  EXPECT_FALSE(stats.running);
  EXPECT_EQ(stats.lastError, "No se pudo iniciar la salida (-10875)");
  EXPECT_EQ(stats.capture, OutputEngine::CaptureState::starting());
  EXPECT_EQ(stats.outChannels, 2);
}

TEST(EngineStart, ACallbackThatCannotBeCreatedIsReported) {
  auto rig = oneInterfaceRig(2);
  hw::Rig::Fault fault;
  fault.call = "createIOProc";
  fault.status = 1852797029;
  rig.faults.push_back(fault);
  ManualWorld world(rig);
  OutputEngine engine;
  engine.start("test-out", true);
  EXPECT_EQ(engine.stats().lastError, "No se pudo abrir la salida (1852797029)");
  EXPECT_EQ(engine.stats().capture, OutputEngine::CaptureState::off());
}

TEST(EngineStart, StopEndsOutputAndKeepsTheLastReport) {
  ManualWorld world(oneInterfaceRig(2));
  OutputEngine engine;
  engine.start("test-out", false);
  const auto device = world->deviceID("test-out");
  // Gives the output something to play, so that the silence after stop() means something.
  engine.setTest(0, 0.5f);
  world->runCycles(1);
  const auto playing = world->playedOutput(device, 0, world->playedUpTo(device) - 512, 512);
  // The last sample of the block is checked because the noise ramps in from zero.
  EXPECT_NE(playing.back(), 0.0f);
  const auto generation = engine.generation();
  engine.stop();
  EXPECT_EQ(engine.generation(), generation + 1);
  const auto stats = engine.stats();
  EXPECT_FALSE(stats.running);
  EXPECT_EQ(stats.outChannels, 2);
  world->runCycles(1);
  for (float v : world->playedOutput(device, 0, world->playedUpTo(device) - 512, 512)) ASSERT_EQ(v, 0.0f);
}

TEST(EngineRunning, ChainsAndValuesChangeWhileTheDeviceThreadRenders) {
  // A paced device: its own thread runs the render cycle while this thread hands over values.
  auto world = hw::World::install(oneInterfaceRig(8), hw::World::Options{});
  {
    // The inner scope destroys the engine, and with it its use of the device, before the world is
    // uninstalled.
    OutputEngine engine;
    engine.start("test-out", false);
    ASSERT_TRUE(engine.stats().running);
    SpeakerConfig config = test::layoutOnOutputs("test-out", SpeakerLayout::s71);
    config.settings[Speaker::L].eq.push_back(EQBand{});
    const auto device = world->deviceID("test-out");
    // Counted from the device's first cycle: before it, nothing has been played at all.
    const auto played = [&] { return world->playedUpTo(device); };
    ASSERT_TRUE(waitFor([&] { return played() > 0; }));
    const auto startedAt = played();
    // New values at every cycle, for four meter periods.
    for (int i = 0; played() < startedAt + 4 * 4800; ++i) {
      // A different trim on each pass, so no two chains handed over are alike.
      config.settings[Speaker::C].trimDb = -0.01 * i;
      engine.setChain(ChainBuilder::build(config, {.listenAs = i % 2 ? ListenAs::stereo : ListenAs::native}, 8));
      engine.setVolume(i % 2 ? 0.5f : 1.0f);
      engine.setTest(i % 8, 0.1f);
      (void)engine.stats();
      const auto before = played();
      // Waits for the device to advance before the next set of values, and turns a stalled render
      // thread into a failure instead of an endless loop.
      ASSERT_TRUE(waitFor([&] { return played() > before; })) << "the device thread stopped rendering";
    }
    EXPECT_EQ(engine.stats().channelPeaksDb.size(), 8u);
  }
  hw::World::setCurrent(nullptr);
}
