// The room: an impulse played on one output channel reaches the microphone, on the
// microphone's own clock, at the speaker's distance, level and polarity.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "support/VirtualHardwareTest.h"

namespace ambio::platform::hw::test {
namespace {

constexpr double kRate = 48000;
constexpr double kSpeedOfSound = 343;

class RoomTest : public HardwareTest {
 protected:
  void SetUp() override {
    install("room.json");
    Clock::setManual(true);
  }

  struct Arrival {
    double index = 0;       // microphone sample time of the peak
    double sum = 0;         // area under the arrival: its gain at low frequencies, with sign
  };

  // A microphone block that appends what it is handed to `recorded`, and notes in `from` (when
  // given, and still negative) the microphone's sample time of the first frame.
  static IOBlock recordInto(std::vector<float>& recorded, std::int64_t* from = nullptr) {
    return [&recorded, from](const TimeStamp&, const BufferList* in, const TimeStamp& inTime, BufferList*,
                             const TimeStamp&) {
      if (from && *from < 0) *from = static_cast<std::int64_t>(inTime.sampleTime);
      const auto* x = static_cast<const float*>(in->buffers[0].data);
      recorded.insert(recorded.end(), x, x + in->buffers[0].dataByteSize / 4);
    };
  }

  // Plays one unit impulse on `channel` (0-based) and records the microphone; returns the
  // expected arrival on the microphone's clock (acoustic delay plus both reported latencies)
  // and what was recorded.
  void playImpulse(int channel, double& expectedMicSample, std::vector<float>& recorded, std::int64_t& recordedFrom) {
    const ObjectID out = id("iface-4"), mic = id("mic");
    bool played = false;
    double impulseSample = -1;
    IOProcID outProc = 0, micProc = 0;
    ASSERT_EQ(createIOProc(out,
                           [&](const TimeStamp& now, const BufferList*, const TimeStamp&, BufferList* o, const TimeStamp& outTime) {
                             if (played || now.hostTime < static_cast<std::uint64_t>(Clock::fromMilliseconds(100) + start_)) return;
                             static_cast<float*>(o->buffers[0].data)[channel] = 1.0f;  // frame 0
                             impulseSample = outTime.sampleTime;
                             played = true;
                           },
                           outProc),
              kNoError);
    recordedFrom = -1;
    ASSERT_EQ(createIOProc(mic, recordInto(recorded, &recordedFrom), micProc), kNoError);
    startDevice(out, outProc);
    startDevice(mic, micProc);
    world->runFor(Clock::fromMilliseconds(300));
    ASSERT_TRUE(played);
    // The output's sample time of the impulse → host time → the microphone's sample time.
    TimeStamp in, onMic;
    in.sampleTime = impulseSample;
    in.flags = kTimeStampSampleTimeValid;
    TimeStamp host;
    host.flags = kTimeStampHostTimeValid;
    ASSERT_EQ(translateTime(out, in, host), kNoError);
    onMic.flags = kTimeStampSampleTimeValid;
    ASSERT_EQ(translateTime(mic, host, onMic), kNoError);
    const double latency = (96 + 24) + (150 + 30);
    const double distance = world->rig().room->speakers[static_cast<std::size_t>(channel)].distanceM;
    expectedMicSample = onMic.sampleTime + latency + distance / kSpeedOfSound * kRate;
  }

  static Arrival findArrival(const std::vector<float>& recorded, std::int64_t recordedFrom) {
    std::size_t peak = 0;
    for (std::size_t i = 0; i < recorded.size(); ++i)
      if (std::abs(recorded[i]) > std::abs(recorded[peak])) peak = i;
    Arrival a;
    a.index = static_cast<double>(recordedFrom) + static_cast<double>(peak);
    for (std::size_t i = peak > 64 ? peak - 64 : 0; i < std::min(recorded.size(), peak + 64); ++i) a.sum += recorded[i];
    return a;
  }

  static float peak(const std::vector<float>& x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::abs(v));
    return p;
  }

  Clock::HostNs start_ = Clock::nowNs();
};

TEST_F(RoomTest, ImpulseArrivesAtTheSpeakersDelayGainAndPolarity) {
  struct Case {
    int channel;
    double gainDb;
    double sign;
  };
  for (const Case& c : {Case{0, 0.0, 1}, Case{1, -6.0, -1}, Case{2, 3.0, 1}}) {
    world = World::install(rigPath("room.json"), manualOptions());
    start_ = Clock::nowNs();
    double expected = 0;
    std::vector<float> recorded;
    std::int64_t from = 0;
    playImpulse(c.channel, expected, recorded, from);
    const Arrival a = findArrival(recorded, from);
    EXPECT_NEAR(a.index, expected, 1.0) << "channel " << c.channel;
    EXPECT_NEAR(20 * std::log10(std::abs(a.sum)), c.gainDb, 0.1) << "channel " << c.channel;
    EXPECT_EQ(a.sum > 0 ? 1.0 : -1.0, c.sign) << "channel " << c.channel;
  }
}

TEST_F(RoomTest, ChannelWithoutASpeakerIsNotHeard) {
  double expected = 0;
  std::vector<float> recorded;
  std::int64_t from = 0;
  playImpulse(3, expected, recorded, from);
  EXPECT_LT(peak(recorded), 1e-6f);
}

TEST_F(RoomTest, DeadAndSwappedChannelsFollowTheWiringFault) {
  Rig rig = Rig::fromFile(rigPath("room.json"));
  Rig::Fault swap;
  swap.kind = Rig::FaultKind::swapChannels;
  swap.channels = {1, 3};
  Rig::Fault dead;
  dead.kind = Rig::FaultKind::deadChannel;
  dead.channels = {2};
  rig.faults = {swap, dead};
  world = World::install(rig, manualOptions());
  start_ = Clock::nowNs();
  double expectedOnOne = 0;
  std::vector<float> recorded;
  std::int64_t from = 0;
  playImpulse(2, expectedOnOne, recorded, from);  // channel 3's signal drives speaker 1
  const Arrival a = findArrival(recorded, from);
  const double speakerOneDelay = 2.0 / kSpeedOfSound * kRate, speakerThreeDelay = 4.0 / kSpeedOfSound * kRate;
  EXPECT_NEAR(a.index, expectedOnOne - speakerThreeDelay + speakerOneDelay, 1.0);
  EXPECT_NEAR(a.sum, 1.0, 0.02);

  world = World::install(rig, manualOptions());
  start_ = Clock::nowNs();
  recorded.clear();
  playImpulse(1, expectedOnOne, recorded, from);
  EXPECT_LT(peak(recorded), 1e-6f);
}

// A microphone on its own clock reads the room between the output's samples, at a phase that
// walks through every fraction as the clocks drift (52 ppm apart here: a full turn every 0.4 s).
// A tone must come through at its level at every phase, up to the top of the audible band.
TEST_F(RoomTest, MicrophoneOnItsOwnClockHearsTonesFlatTo18kHz) {
  const ObjectID out = id("iface-4"), mic = id("mic");
  constexpr double kAmplitude = 0.5;
  for (const double f : {1000.0, 6000.0, 10000.0, 14000.0, 16000.0, 18000.0}) {
    world = World::install(rigPath("room.json"), manualOptions());
    IOProcID outProc = 0, micProc = 0;
    ASSERT_EQ(createIOProc(out,
                           [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList* o, const TimeStamp& outTime) {
                             auto* x = static_cast<float*>(o->buffers[0].data);
                             const auto frames = o->buffers[0].dataByteSize / (4 * 4);
                             for (std::uint32_t i = 0; i < frames; ++i)
                               x[4 * i] = static_cast<float>(kAmplitude * std::sin(2 * std::numbers::pi * f / kRate * (outTime.sampleTime + i)));
                           },
                           outProc),
              kNoError);
    std::vector<float> recorded;
    ASSERT_EQ(createIOProc(mic, recordInto(recorded), micProc), kNoError);
    startDevice(out, outProc);
    startDevice(mic, micProc);
    world->runFor(Clock::fromMilliseconds(700));
    // The tone's frequency on the microphone's clock: the output runs at −12 ppm, the microphone at +40.
    const double w = 2 * std::numbers::pi * f / kRate * (1 - 12e-6) / (1 + 40e-6);
    constexpr std::size_t kBlock = 960;  // 20 ms: a whole number of periods of every tone
    double low = 1e9, high = -1e9;
    for (std::size_t b = 9600; b + kBlock <= recorded.size(); b += kBlock) {  // after the sound arrived
      std::complex<double> sum = 0;
      for (std::size_t k = 0; k < kBlock; ++k) sum += static_cast<double>(recorded[b + k]) * std::polar(1.0, -w * static_cast<double>(k));
      const double db = 20 * std::log10(2 * std::abs(sum) / kBlock / kAmplitude);
      low = std::min(low, db);
      high = std::max(high, db);
    }
    ASSERT_GT(recorded.size(), 9600u + 20 * kBlock);
    EXPECT_GT(low, -0.1) << f << " Hz";
    EXPECT_LT(high, 0.1) << f << " Hz";
  }
}

TEST_F(RoomTest, BackgroundNoiseHasTheRigsLevel) {
  Rig rig = Rig::fromFile(rigPath("room.json"));
  rig.room->noiseDb = -60;
  world = World::install(rig, manualOptions());
  std::vector<float> recorded;
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(id("mic"), recordInto(recorded), proc), kNoError);
  startDevice(id("mic"), proc);
  world->runFor(Clock::fromSeconds(1));
  double sum = 0;
  for (float v : recorded) sum += static_cast<double>(v) * v;
  EXPECT_NEAR(10 * std::log10(sum / static_cast<double>(recorded.size())), -60, 0.5);
}

}  // namespace
}  // namespace ambio::platform::hw::test
