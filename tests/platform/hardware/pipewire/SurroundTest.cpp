// Surround programs through the tap: a file with one tone per channel, played into the default
// output, reaches the interface with every tone on the channel that carries the speaker it names,
// at its own level, and on no other; a stereo file lands on the stored stereo pair.
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>

#include "audio/devices/HAL.h"
#include "audio/engine/OutputEngine.h"
#include "platform/hardware/pipewire/AudioFiles.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "platform/hardware/pipewire/ProgramRecording.h"

namespace ambio::test {
namespace {

constexpr int kRate = 48000;
const std::vector<std::string> kSix = {"FL", "FR", "FC", "LFE", "SL", "SR"};
const std::vector<std::string> kInterface714 = {"FL", "FR", "FC", "LFE", "SL", "SR",
                                                "RL", "RR", "TFL", "TFR", "TRL", "TRR"};

// The speaker-mask bit of each position in a WAV file.
std::uint32_t maskBit(const std::string& position) {
  static const std::map<std::string, int> bits = {{"FL", 0},  {"FR", 1},   {"FC", 2},   {"LFE", 3},
                                                  {"RL", 4},  {"RR", 5},   {"SL", 9},   {"SR", 10},
                                                  {"TFL", 12}, {"TFR", 14}, {"TRL", 15}, {"TRR", 17}};
  return 1u << bits.at(position);
}

struct Interface {
  std::string uid;                     // its node.name
  std::vector<std::string> positions;  // its ports' speakers, channel 1 first
  bool loadedByTest = true;            // a six-channel sink the test loads; else the daemon's own
};

struct StoredLayout {
  std::vector<std::uint32_t> labels;  // speaker labels, channel 1 first (1 L, 2 R, 3 C, 4 LFE, 5 Ls, 6 Rs)
  std::array<std::uint32_t, 2> stereoPair;
};

struct Case {
  const char* name;
  std::vector<std::string> program;  // the file's speakers, in the file's channel order
  Interface interface;
  std::optional<StoredLayout> stored;
  std::vector<int> expected;         // the interface channel (1-based) of each of the file's channels
  bool nothingElse;                  // every other channel stays below −90 dB for every tone
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const StoredLayout kCentreFirst{{3, 4, 1, 2, 5, 6}, {3, 4}};

const Case kCases[] = {
    {"FiveOneOnASixChannelInterface", kSix, {"surround-six", kSix}, std::nullopt, {1, 2, 3, 4, 5, 6}, true},
    // The file has its rear pair before the side pair, the interface the other way round.
    {"SevenOneFourOnTheTwelveChannelInterface",
     {"FL", "FR", "FC", "LFE", "RL", "RR", "SL", "SR", "TFL", "TFR", "TRL", "TRR"},
     {"virtual-interface-714", kInterface714, false},
     std::nullopt,
     {1, 2, 3, 4, 7, 8, 5, 6, 9, 10, 11, 12},
     true},
    {"FiveOneFollowsTheStoredLayout", kSix, {"surround-six-laid-out", kSix}, kCentreFirst, {3, 4, 1, 2, 5, 6}, true},
    // PipeWire upmixes stereo onto the other speakers by default (channelmix.upmix), as it does
    // playing to the interface directly: only the pair is checked.
    {"StereoLandsOnTheStoredPair", {"FL", "FR"}, {"surround-six-laid-out", kSix}, kCentreFirst, {3, 4}, false},
};

// Tone k: 300 + 100·k Hz (whole periods in every 20 ms window), −10 − 1.5·k dB.
double toneHz(std::size_t k) { return 300.0 + 100.0 * static_cast<double>(k); }
double toneDb(std::size_t k) { return -10.0 - 1.5 * static_cast<double>(k); }

std::vector<float> tones(std::size_t channels, double seconds, double lead) {
  const auto start = static_cast<std::size_t>(lead * kRate), n = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> frames((start + n) * channels, 0.0f);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < channels; ++k)
      frames[(start + i) * channels + k] = static_cast<float>(
          std::pow(10.0, toneDb(k) / 20) * std::sin(2 * M_PI * toneHz(k) * static_cast<double>(i) / kRate));
  return frames;
}

class SurroundTest : public PipeWireTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    PipeWireTest::SetUp();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    if (HasFailure()) {
      dir.setAutoRemove(false);
      std::cerr << "the program and the interface's recording are kept in " << dir.path().toStdString() << "\n";
    }
    engine.reset();
    if (!module.empty()) runOutput("pactl unload-module " + module);
    PipeWireTest::TearDown();
  }

  // The interface, listed with all its channels.
  hw::ObjectID bringUp(const Interface& interface) {
    if (interface.loadedByTest) {
      module = runOutput("pactl load-module module-null-sink sink_name=" + interface.uid +
                         " channels=6 channel_map=front-left,front-right,front-center,lfe,side-left,side-right"
                         " 2>/dev/null");
      EXPECT_FALSE(module.empty());
    }
    const auto channels = static_cast<std::int64_t>(interface.positions.size());
    EXPECT_TRUE(eventually([&] {
      const hw::ObjectID id = device(interface.uid);
      return id != 0 && HAL::channelCount(id, hw::kScopeOutput) == channels;
    })) << interface.uid;
    return device(interface.uid);
  }

  static void store(hw::ObjectID interface, const StoredLayout& stored) {
    std::vector<std::byte> layout(hw::ChannelLayout::sizeFor(stored.labels.size()));
    auto* l = reinterpret_cast<hw::ChannelLayout*>(layout.data());
    l->tag = hw::kLayoutTagUseChannelDescriptions;
    l->numberDescriptions = static_cast<std::uint32_t>(stored.labels.size());
    for (std::size_t i = 0; i < stored.labels.size(); ++i) l->descriptions[i].label = stored.labels[i];
    ASSERT_EQ(hw::setPropertyData(interface, HAL::address(hw::kPropPreferredChannelLayout, hw::kScopeOutput), 0,
                                  nullptr, static_cast<std::uint32_t>(layout.size()), layout.data()),
              hw::kNoError);
    ASSERT_EQ(hw::setPropertyData(interface, HAL::address(hw::kPropPreferredStereoChannels, hw::kScopeOutput), 0,
                                  nullptr, 8, stored.stereoPair.data()),
              hw::kNoError);
  }

  void startCapturing(const Interface& interface) {
    engine = std::make_unique<OutputEngine>();
    engine->setChain(OutputEngine::Chain::passthrough(static_cast<std::int64_t>(interface.positions.size())));
    engine->start(interface.uid, true);
    ASSERT_TRUE(eventually([&] {
      const std::string sink = backend->captureSinkName();
      return !sink.empty() && daemonDefaultSink() == sink;
    })) << daemonDefaultSink();
    ASSERT_TRUE(backend->waitForLinks(5000));
  }

  QTemporaryDir dir;
  std::unique_ptr<OutputEngine> engine;
  std::string module;
};

TEST_P(SurroundTest, EveryToneReachesTheChannelOfItsSpeaker) {
  const Case& c = GetParam();
  const hw::ObjectID interface = bringUp(c.interface);
  ASSERT_NE(interface, 0u);
  if (c.stored) store(interface, *c.stored);
  startCapturing(c.interface);

  const int n = static_cast<int>(c.interface.positions.size());
  std::uint32_t mask = 0;
  for (const auto& p : c.program) mask |= maskBit(p);
  const auto frames = playToDefaultAndRecord(dir, c.interface.uid, c.interface.positions,
                                             tones(c.program.size(), 1.6, 0.2), static_cast<int>(c.program.size()), mask);
  const long start = firstOnset(frames, n, 0.01f);
  ASSERT_GE(start, 0) << "no tone reached the interface";
  const auto from = static_cast<std::size_t>(start + kRate / 5), to = from + kRate;
  std::vector<int> carrying;
  for (int ch : c.expected) carrying.push_back(ch - 1);
  const auto gaps = insertedSilence(frames, n, carrying);
  for (std::size_t k = 0; k < c.program.size(); ++k) {
    SCOPED_TRACE(c.program[k] + " at " + std::to_string(toneHz(k)) + " Hz");
    const int home = c.expected[k] - 1;
    EXPECT_NEAR(toneLevelDb(frames, n, home, toneHz(k), from, to, gaps), toneDb(k), 0.1) << "on channel " << home + 1;
    for (int ch = 0; ch < n; ++ch) {
      const bool otherTone = std::find(c.expected.begin(), c.expected.end(), ch + 1) != c.expected.end();
      if (ch == home || (!c.nothingElse && !otherTone)) continue;
      EXPECT_LT(toneLevelDb(frames, n, ch, toneHz(k), from, to, gaps), -90.0) << "on channel " << ch + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, SurroundTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ambio::test
