// Causal time: the microphone of a paced World hears exactly what the interface played, however
// late either device's thread runs. A sweep played through the 5.1 calibration rig is recorded
// sample for sample as the hand-run World records it: on an idle machine, beside a busy loop on
// every core, and with the interface's or the microphone's thread held up in the middle of the
// sweep for half a second or for two (a loaded machine has kept an ordinary thread off its core
// for more than a second).
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "support/BusyCores.h"
#include "support/VirtualHardwareTest.h"
#include "support/Wait.h"

namespace ambio::platform::hw::test {
namespace {

using ambio::test::BusyCores;
using ambio::test::waitFor;

constexpr double kRate = 48000;
constexpr std::int64_t kSweepStart = 4800;   // interface sample time, 0.1 s after the start
constexpr std::int64_t kSweepLength = 48000;  // 1 s
constexpr int kChannels = 6;

// An exponential sine sweep from 20 Hz to 20 kHz at half of full scale.
std::vector<float> sweep() {
  std::vector<float> x(static_cast<std::size_t>(kSweepLength));
  const double seconds = kSweepLength / kRate, f1 = 20, f2 = 20000, k = std::log(f2 / f1);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    x[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * f1 * seconds / k * (std::exp(t / seconds * k) - 1)));
  }
  return x;
}

enum class Timing { byHand, idle, everyCoreBusy, interfaceHeldUp, microphoneHeldUp };

class CausalTimeTest : public HardwareTest {
 protected:
  struct Recording {
    std::int64_t from = 0;  // microphone sample time of samples[0]
    std::vector<float> samples;
  };

  // Plays the sweep on all six outputs and records the microphone from just before the sweep
  // arrives until well after it ended; `holdSeconds` is how long the held-up thread stays off
  // its core.
  Recording record(Timing run, double holdSeconds = 0) {
    const bool byHand = run == Timing::byHand;
    // Frozen while the blocks are set up: no cycle runs before both are started.
    world.reset();
    Clock::setManual(true);
    World::Options options;
    options.manual = byHand;
    world = World::install(rigPath("calibration-51.json"), options);
    const ObjectID iface = id("iface"), mic = id("mic-usb");

    const auto signal = sweep();
    // A thread held up from the middle of the sweep on: its cycle due then runs `holdSeconds` late.
    const Clock::HostNs midSweep = world->startHost() + Clock::fromSeconds((kSweepStart + kSweepLength / 2) / kRate);
    bool heldUp = false;
    const auto holdUp = [&](Timing who, const TimeStamp& now) {
      if (run != who || heldUp || static_cast<Clock::HostNs>(now.hostTime) < midSweep) return;
      heldUp = true;  // this thread is scheduled late, the other one is not
      Clock::sleepUntil(static_cast<Clock::HostNs>(now.hostTime) + Clock::fromSeconds(holdSeconds));
    };
    IOProcID play = 0, listen = 0;
    EXPECT_EQ(createIOProc(iface,
                           [&](const TimeStamp& now, const BufferList*, const TimeStamp&, BufferList* out, const TimeStamp& outTime) {
                             holdUp(Timing::interfaceHeldUp, now);
                             auto* samples = static_cast<float*>(out->buffers[0].data);
                             const auto frames = static_cast<std::int64_t>(out->buffers[0].dataByteSize / (4 * kChannels));
                             const auto at = static_cast<std::int64_t>(outTime.sampleTime);
                             for (std::int64_t i = 0; i < frames; ++i) {
                               const std::int64_t k = at + i - kSweepStart;
                               if (k < 0 || k >= kSweepLength) continue;
                               for (int c = 0; c < kChannels; ++c) samples[i * kChannels + c] = signal[static_cast<std::size_t>(k)];
                             }
                           },
                           play),
              kNoError);

    // The window on the microphone's clock: from the sweep's first sample to 0.3 s after its end.
    const auto micSampleOf = [&](std::int64_t ifaceSample) {
      TimeStamp in, host, out;
      in.sampleTime = static_cast<double>(ifaceSample);
      in.flags = kTimeStampSampleTimeValid;
      host.flags = kTimeStampHostTimeValid;
      EXPECT_EQ(translateTime(iface, in, host), kNoError);
      out.flags = kTimeStampSampleTimeValid;
      EXPECT_EQ(translateTime(mic, host, out), kNoError);
      return static_cast<std::int64_t>(std::floor(out.sampleTime));
    };
    Recording r;
    r.from = micSampleOf(kSweepStart);
    const std::int64_t to = micSampleOf(kSweepStart + kSweepLength + static_cast<std::int64_t>(0.3 * kRate));

    std::mutex m;
    std::condition_variable reached;
    std::int64_t recordedUpTo = 0;
    EXPECT_EQ(createIOProc(mic,
                           [&](const TimeStamp& now, const BufferList* in, const TimeStamp& inTime, BufferList*, const TimeStamp&) {
                             holdUp(Timing::microphoneHeldUp, now);
                             {
                               std::lock_guard guard(m);
                               recordedUpTo = static_cast<std::int64_t>(inTime.sampleTime) + in->buffers[0].dataByteSize / 4;
                             }
                             reached.notify_all();
                           },
                           listen),
              kNoError);
    EXPECT_EQ(startDevice(iface, play), kNoError);
    EXPECT_EQ(startDevice(mic, listen), kNoError);

    if (byHand) {
      TimeStamp in, host;
      in.sampleTime = static_cast<double>(to + 1024);
      in.flags = kTimeStampSampleTimeValid;
      host.flags = kTimeStampHostTimeValid;
      EXPECT_EQ(translateTime(mic, in, host), kNoError);
      world->runUntil(static_cast<Clock::HostNs>(host.hostTime));
    } else {
      std::optional<BusyCores> busy;
      if (run == Timing::everyCoreBusy) busy.emplace();
      Clock::setManual(false);
      std::unique_lock lock(m);
      EXPECT_TRUE(reached.wait_for(lock, std::chrono::seconds(60), [&] { return recordedUpTo >= to; }))
          << "the microphone did not record the window";
    }
    stopDevice(iface, play);
    stopDevice(mic, listen);
    destroyIOProc(iface, play);
    destroyIOProc(mic, listen);
    r.samples = world->recordedInput(mic, 0, r.from, static_cast<std::size_t>(to - r.from));
    return r;
  }

  static std::string firstDifference(const Recording& a, const Recording& b) {
    if (a.from != b.from || a.samples.size() != b.samples.size()) return "a different window";
    for (std::size_t i = 0; i < a.samples.size(); ++i)
      if (std::memcmp(&a.samples[i], &b.samples[i], sizeof(float)) != 0)
        return "sample " + std::to_string(i) + ": " + std::to_string(a.samples[i]) + " by hand, " +
               std::to_string(b.samples[i]) + " paced";
    return {};
  }
};

TEST_F(CausalTimeTest, ASweepIsRecordedSampleForSampleHoweverTheThreadsRun) {
  const Recording byHand = record(Timing::byHand);
  float peak = 0;
  for (float x : byHand.samples) peak = std::max(peak, std::abs(x));
  ASSERT_GT(peak, 0.1f) << "the microphone heard the sweep";

  const struct {
    const char* name;
    Timing run;
    double holdSeconds;
  } cases[] = {
      {"on an idle machine", Timing::idle, 0},
      {"beside a busy loop on every core", Timing::everyCoreBusy, 0},
      {"with the interface's thread held up for half a second", Timing::interfaceHeldUp, 0.5},
      {"with the interface's thread held up for two seconds", Timing::interfaceHeldUp, 2},
      {"with the microphone's thread held up for two seconds", Timing::microphoneHeldUp, 2},
  };
  for (const auto& c : cases) {
    const Recording paced = record(c.run, c.holdSeconds);
    EXPECT_EQ(firstDifference(byHand, paced), "") << c.name;
  }
}

// The microphone waits for the interface only as long as the interface plays: once it delivers
// no more cycles (a rig's fault) the microphone hears silence and goes on, and stops when asked.
TEST_F(CausalTimeTest, TheMicrophoneGoesOnWhenTheInterfaceStopsDelivering) {
  install("calibration-51.json", World::Options{});
  const ObjectID mic = id("mic-usb");
  // Host time of the newest frame recorded; shared, since a failed check leaves the World running.
  auto recordedUpTo = std::make_shared<std::atomic<Clock::HostNs>>(0);
  IOProcID listen = 0;
  ASSERT_EQ(createIOProc(mic,
                         [recordedUpTo](const TimeStamp&, const BufferList*, const TimeStamp& inTime, BufferList*, const TimeStamp&) {
                           *recordedUpTo = static_cast<Clock::HostNs>(inTime.hostTime);
                         },
                         listen),
            kNoError);
  ASSERT_EQ(startDevice(mic, listen), kNoError);
  world->stopMicrophone("iface");
  // Far beyond what the interface had played ahead of the microphone when it stopped.
  const Clock::HostNs beyond = Clock::nowNs() + Clock::fromSeconds(0.2);
  ASSERT_TRUE(waitFor([&] { return recordedUpTo->load() > beyond; })) << "the microphone waits for an interface that stopped";
  EXPECT_EQ(stopDevice(mic, listen), kNoError);
  EXPECT_EQ(destroyIOProc(mic, listen), kNoError);
}

}  // namespace
}  // namespace ambio::platform::hw::test
