#pragma once
// The engine on the test daemon's interface with system audio, as the application runs it: a
// program following the default output plays into the application's capture sink and reaches
// the interface through the chains. What the tests of the tap share.
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/engine/OutputEngine.h"
#include "platform/hardware/pipewire/AudioFiles.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"

namespace ambio::test {

namespace tapfixture {

constexpr int kRate = 48000;
constexpr const char* kInterface = "virtual-interface-714";
inline const std::vector<std::string> kPositions = {"FL", "FR", "FC",  "LFE", "SL",  "SR",
                                                    "RL", "RR", "TFL", "TFR", "TRL", "TRR"};

// A stereo tone: 1 kHz at 0.5 on the left, 0.25 on the right, starting at phase 0 after
// `silence` seconds.
inline std::vector<float> stereoTone(double seconds, double silence) {
  std::vector<float> frames;
  const auto lead = static_cast<std::size_t>(silence * kRate), n = static_cast<std::size_t>(seconds * kRate);
  frames.assign((lead + n) * 2, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const float s = static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / kRate));
    frames[(lead + i) * 2] = 0.5f * s;
    frames[(lead + i) * 2 + 1] = 0.25f * s;
  }
  return frames;
}

// Ten flat bands and a gain per channel: the chain the console builds, doing a known thing.
inline std::shared_ptr<const OutputEngine::Chain> gains(const std::vector<float>& perChannel) {
  std::vector<OutputEngine::Chain::Channel> channels;
  for (float g : perChannel) {
    OutputEngine::Chain::Channel c;
    c.active = true;
    c.gain = g;
    c.biquads.assign(10, Biquad::identity());
    channels.push_back(c);
  }
  return std::make_shared<const OutputEngine::Chain>(std::move(channels), std::nullopt);
}

// The tone of stereoTone() as the interface's channels carried it (`frames`, interleaved in the
// order of kPositions, from `from` on): at the chain's gains on the first two channels and on
// no other. It is judged wherever it sounded, from 100 ms after its onset to the end: a player
// starved of the CPU underruns, and what it plays after that comes later, whole. (pw-play fills
// its stream on an ordinary thread, which waited on the run queue for 100-220 ms at a time on a
// loaded machine: up to 600 ms of the second after the onset went silent.) Those stretches of
// silence are left out; at least a second of the tone must be left to judge.
inline void expectTone(const std::vector<float>& frames, double leftGain, double rightGain, std::size_t from = 0) {
  const int channels = static_cast<int>(kPositions.size());
  const std::vector<float> heard(
      frames.begin() + static_cast<std::ptrdiff_t>(std::min(from * kPositions.size(), frames.size())), frames.end());
  const long start = onset(heard, channels, 0, static_cast<float>(0.1 * leftGain));
  ASSERT_GE(start, 0) << "the tone never reached the interface";
  const auto blocks = soundingBlocks(static_cast<std::size_t>(start + kRate / 10), heard.size() / kPositions.size(),
                                     insertedSilence(heard, channels, {0, 1}));
  ASSERT_GE(blocks.size(), 100u) << "blocks of the tone that sounded";
  // Within 0.25 dB of the level the gains give.
  const double left = 0.5 * leftGain / std::sqrt(2.0), right = 0.25 * rightGain / std::sqrt(2.0);
  EXPECT_NEAR(soundingLevel(heard, channels, 0, blocks), left, 0.029 * left);
  EXPECT_NEAR(soundingLevel(heard, channels, 1, blocks), right, 0.029 * right);
  for (int c = 2; c < channels; ++c) EXPECT_LT(rms(heard, channels, c, blocks), 0.001) << "channel " << c;
}

}  // namespace tapfixture

class TapTest : public PipeWireTest {
 protected:
  void SetUp() override {
    PipeWireTest::SetUp();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    engine.reset();
    PipeWireTest::TearDown();
  }

  // Starts the engine on the interface with system audio; returns when the capture sink holds
  // the default and every link is made.
  void startCapturing(std::shared_ptr<const OutputEngine::Chain> chain) {
    engine = std::make_unique<OutputEngine>();
    engine->setChain(std::move(chain));
    engine->start(tapfixture::kInterface, true);
    ASSERT_TRUE(eventually([&] {
      const std::string sink = backend->captureSinkName();
      return !sink.empty() && daemonDefaultSink() == sink;
    })) << daemonDefaultSink();
    ASSERT_TRUE(backend->waitForLinks(5000));
    EXPECT_TRUE(eventually([&] { return defaultOutput() == device(tapfixture::kInterface); }))
        << "the interface is reported as the default: " << describeDefaults();
  }

  // Whether `port` has a link to a port of the node `node` (pw-link -l lists a port's links
  // under it, each line "  |-> node:port").
  static bool linkedTo(const std::string& port, const std::string& node) {
    std::istringstream lines(runOutput("pw-link -l"));
    bool under = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  |-> ", 0) == 0) {
        if (under && line.compare(6, node.size() + 1, node + ":") == 0) return true;
      } else if (line.rfind("  |<- ", 0) != 0) {
        under = line == port;
      }
    }
    return false;
  }

  QTemporaryDir dir;
  std::unique_ptr<OutputEngine> engine;
};

}  // namespace ambio::test
