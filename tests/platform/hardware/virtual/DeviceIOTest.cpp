// I/O blocks, cycles and clocks of the virtual hardware.
#include <QCoreApplication>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "support/VirtualHardwareTest.h"
#include "support/Wait.h"

namespace ambio::platform::hw::test {
namespace {

using ambio::test::waitFor;

// Drives I/O blocks on the devices of a simulated rig and checks what the blocks receive, what
// gets played and how sample time maps to host time. Most tests look a device up by name, register
// a block with createIOProc, start it with startDevice, advance the world with runFor or
// runCycles, and then compare what the block recorded. SetUp installs a fresh world for each test,
// and tests that need another rig or pacing replace it. The clock is static state shared with the
// world, so its mode has to be set before time is measured. Tests on a paced world poll with
// waitFor, because there the cycles run on the device's own thread.
class DeviceIOTest : public HardwareTest {
 protected:
  void SetUp() override { install("basic.json"); }
};

TEST_F(DeviceIOTest, OutputsOfSeveralBlocksAreSummedOverZeroedBuffers) {
  const ObjectID dev = id("iface-8");
  auto adding = [](float value) {
    return [value](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList* out, const TimeStamp&) {
      auto* samples = static_cast<float*>(out->buffers[0].data);
      // Frames are the byte size divided by 4 bytes per float and the channel count: 2048 bytes of
      // two channels give 2048 / 8 = 256 frames. The stride of 2 below touches only the first
      // channel of an interleaved stereo buffer.
      const auto frames = out->buffers[0].dataByteSize / (4 * out->buffers[0].numberChannels);
      for (std::uint32_t i = 0; i < frames; ++i) samples[i * 2] += value;  // adds: catches unzeroed buffers
    };
  };
  IOProcID a = 0, b = 0;
  ASSERT_EQ(createIOProc(dev, adding(0.25f), a), kNoError);
  ASSERT_EQ(createIOProc(dev, adding(0.5f), b), kNoError);
  ASSERT_EQ(startDevice(dev, a), kNoError);
  ASSERT_EQ(startDevice(dev, b), kNoError);
  world->runFor(Clock::fromMilliseconds(50));
  const std::int64_t end = world->playedUpTo(dev);
  // Only the last 512 frames, two cycles of 256, are read, when both blocks have long been
  // running. Each cycle then adds 0.25 + 0.5 = 0.75; a buffer carried over from the previous cycle
  // would hold a growing sum instead.
  const auto played = world->playedOutput(dev, 0, end - 512, 512);
  for (float s : played) ASSERT_FLOAT_EQ(s, 0.75f);
  // Neither block writes the second channel, so it must hold the exact zeros it was cleared to.
  for (float s : world->playedOutput(dev, 1, end - 512, 512)) ASSERT_EQ(s, 0.0f);
}

TEST_F(DeviceIOTest, CycleStampsInputBehindAndOutputAheadOfNow) {
  const ObjectID dev = id("iface-8");
  std::vector<TimeStamp> now, in, out;
  std::vector<std::uint32_t> inputBuffers, outputBuffers;
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(dev,
                         [&](const TimeStamp& n, const BufferList* input, const TimeStamp& inTime, BufferList* output,
                             const TimeStamp& outTime) {
                           // The block only records; the checks come after the run, so a failed
                           // check never leaves the block in the middle of a cycle.
                           now.push_back(n), in.push_back(inTime), out.push_back(outTime);
                           inputBuffers.push_back(input->numberBuffers);
                           outputBuffers.push_back(output->numberBuffers);
                         },
                         proc),
            kNoError);
  ASSERT_EQ(startDevice(dev, proc), kNoError);
  world->runCycles(20);
  ASSERT_GE(now.size(), 3u);
  // A cycle is 256 frames, with input one cycle in the past and output one in the future: for a
  // cycle at sample 1000, input is stamped 744 and output 1256.
  EXPECT_EQ(now[1].sampleTime - now[0].sampleTime, 256);
  EXPECT_EQ(in[0].sampleTime, now[0].sampleTime - 256);
  EXPECT_EQ(out[0].sampleTime, now[0].sampleTime + 256);
  EXPECT_EQ(inputBuffers[0], 1u);
  EXPECT_EQ(outputBuffers[0], 2u);
  TimeStamp asked;
  // Flags work both ways in translateTime: on the stamp passed in they say which field is valid,
  // on the stamp to be filled they say which field is wanted. Both must be set before the call.
  asked.flags = kTimeStampSampleTimeValid;
  TimeStamp host;
  host.hostTime = out[1].hostTime;
  host.flags = kTimeStampHostTimeValid;
  ASSERT_EQ(translateTime(dev, host, asked), kNoError);
  EXPECT_NEAR(asked.sampleTime, out[1].sampleTime, 1e-3);
}

TEST_F(DeviceIOTest, SwitchedOffInputStreamArrivesWithoutData) {
  const ObjectID dev = id("iface-8");
  std::atomic<int> withData{0}, without{0};
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(dev,
                         [&](const TimeStamp&, const BufferList* input, const TimeStamp&, BufferList*, const TimeStamp&) {
                           (input->buffers[0].data ? withData : without)++;
                         },
                         proc),
            kNoError);
  std::uint32_t size = 0;
  const PropertyAddress usage{kPropIOProcStreamUsage, kScopeInput, kElementMain};
  ASSERT_EQ(getPropertyDataSize(dev, usage, 0, nullptr, size), kNoError);
  std::vector<std::byte> bytes(size);
  // The proc goes into the record before the read, because stream usage belongs to one block and
  // the call takes the proc from the buffer it is about to fill.
  reinterpret_cast<StreamUsage*>(bytes.data())->ioProc = proc;
  ASSERT_EQ(getPropertyData(dev, usage, 0, nullptr, size, bytes.data()), kNoError);
  auto* record = reinterpret_cast<StreamUsage*>(bytes.data());
  ASSERT_EQ(record->numberStreams, 1u);
  EXPECT_EQ(record->streamIsOn[0], 1u);
  // Only this flag is changed in the record just read, so the proc and the stream count go back as
  // the device reported them.
  record->streamIsOn[0] = 0;
  ASSERT_EQ(setPropertyData(dev, usage, 0, nullptr, size, bytes.data()), kNoError);
  ASSERT_EQ(startDevice(dev, proc), kNoError);
  world->runCycles(5);
  EXPECT_EQ(withData, 0);
  // The block must still be called, with the buffer in the list but its data pointer null. Without
  // this check the zero above would also pass if the block never ran.
  EXPECT_GT(without, 0);
}

TEST_F(DeviceIOTest, TranslationIsExactWithinASampleAcrossTwoDriftingDevices) {
  // iface-8 runs at the nominal rate; mic-usb runs 40 ppm fast from sample 777 when the World
  // switched them on.
  const ObjectID a = id("iface-8"), b = id("mic-usb");
  for (double seconds : {0.0, 1.5, 60.0, 3600.0}) {
    const auto host = static_cast<std::uint64_t>(world->startHost() + Clock::fromSeconds(seconds));
    TimeStamp in;
    in.hostTime = host;
    in.flags = kTimeStampHostTimeValid;
    TimeStamp sa, sb;
    sa.flags = sb.flags = kTimeStampSampleTimeValid;
    ASSERT_EQ(translateTime(a, in, sa), kNoError);
    ASSERT_EQ(translateTime(b, in, sb), kNoError);
    EXPECT_NEAR(sa.sampleTime, seconds * 48000.0, 1.0) << seconds;
    // After 3600 s the nominal count is 172,800,000 samples; 40 ppm adds 6,912 and the starting
    // offset 777, so about 172,807,689 is expected. A drift applied wrongly would show most at
    // this longest span.
    EXPECT_NEAR(sb.sampleTime, 777.0 + seconds * 48000.0 * (1 + 40e-6), 1.0) << seconds;
    // Device A's sample time through host time to device B, and back.
    TimeStamp fromA, hostOfA, back;
    fromA.sampleTime = sa.sampleTime;
    fromA.flags = kTimeStampSampleTimeValid;
    // Host time is the only link between the two devices: a's sample time becomes a host time,
    // which b then turns into its own sample time.
    hostOfA.flags = kTimeStampHostTimeValid;
    ASSERT_EQ(translateTime(a, fromA, hostOfA), kNoError);
    back.flags = kTimeStampSampleTimeValid;
    ASSERT_EQ(translateTime(b, hostOfA, back), kNoError);
    EXPECT_NEAR(back.sampleTime, sb.sampleTime, 1.0) << seconds;
  }
}

TEST_F(DeviceIOTest, StampsOfTwoDevicesAgreeWithTranslation) {
  const ObjectID a = id("iface-8"), b = id("mic-usb");
  std::vector<TimeStamp> outA, inB;
  IOProcID pa = 0, pb = 0;
  ASSERT_EQ(createIOProc(a, [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp& o) { outA.push_back(o); }, pa), kNoError);
  ASSERT_EQ(createIOProc(b, [&](const TimeStamp&, const BufferList*, const TimeStamp& i, BufferList*, const TimeStamp&) { inB.push_back(i); }, pb), kNoError);
  startDevice(a, pa);
  startDevice(b, pb);
  Clock::setManual(true);
  world->runFor(Clock::fromSeconds(2));
  ASSERT_FALSE(outA.empty());
  ASSERT_FALSE(inB.empty());
  // Each input stamp carries a host time and a sample time for the same instant. Translating the
  // first must give the second, or blocks and translateTime would be using different clocks for
  // the device.
  for (const auto& stamp : inB) {
    TimeStamp asked;
    asked.flags = kTimeStampSampleTimeValid;
    TimeStamp host;
    host.hostTime = stamp.hostTime;
    host.flags = kTimeStampHostTimeValid;
    ASSERT_EQ(translateTime(b, host, asked), kNoError);
    ASSERT_NEAR(asked.sampleTime, stamp.sampleTime, 0.01);
  }
}

TEST_F(DeviceIOTest, ManualCyclesRunInHostTimeOrderAcrossDevices) {
  std::vector<std::uint64_t> hosts;
  IOProcID pa = 0, pb = 0;
  // One block serves both devices and appends to a plain vector without a lock, so it relies on
  // manual cycles running one after another.
  auto record = [&](const TimeStamp& now, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {
    hosts.push_back(now.hostTime);
  };
  ASSERT_EQ(createIOProc(id("iface-8"), record, pa), kNoError);
  ASSERT_EQ(createIOProc(id("mic-usb"), record, pb), kNoError);
  startDevice(id("iface-8"), pa);
  startDevice(id("mic-usb"), pb);
  Clock::setManual(true);
  const auto start = Clock::nowNs();
  world->runFor(Clock::fromMilliseconds(100));
  // With a manual clock the run must move time by exactly the 100 ms asked for, not to the end of
  // whichever cycle came last.
  EXPECT_EQ(Clock::nowNs() - start, Clock::fromMilliseconds(100));
  ASSERT_GT(hosts.size(), 40u);
  // Equal neighbours count as sorted, so two devices may cycle at the same instant; only a step
  // back in host time fails.
  EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
}

TEST_F(DeviceIOTest, StopAndDestroyAreSynchronous) {
  world.reset();
  install("basic.json", World::Options{});  // paced, on the real clock: the device runs on its own thread
  const ObjectID dev = id("iface-8");
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  auto slow = [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {
    // The flag stays set for the whole 2 ms of the block, so a stop that returned in the middle of
    // a call would be seen by the check after it.
    inside = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a block that takes a while to run
    ++calls;
    inside = false;
  };
  for (bool destroy : {false, true}) {
    calls = 0;
    IOProcID proc = 0;
    ASSERT_EQ(createIOProc(dev, slow, proc), kNoError);
    ASSERT_EQ(startDevice(dev, proc), kNoError);
    ASSERT_TRUE(waitFor([&] { return calls >= 3; }));
    // The second pass destroys the proc while it is still started, without stopping it first.
    // Either call may return only once no block is running.
    ASSERT_EQ(destroy ? destroyIOProc(dev, proc) : stopDevice(dev, proc), kNoError);
    EXPECT_FALSE(inside);
    const int after = calls;
    // The device goes on cycling: three more cycles without the block.
    const std::int64_t stoppedAt = world->playedUpTo(dev);
    ASSERT_TRUE(waitFor([&] { return world->playedUpTo(dev) >= stoppedAt + 3 * 256; }));
    EXPECT_EQ(calls, after) << (destroy ? "destroy" : "stop");
    if (!destroy) {
      // Stopping leaves the proc registered, so the first pass has to destroy it before the next
      // pass creates its own.
      ASSERT_EQ(destroyIOProc(dev, proc), kNoError);
    }
  }
}

TEST_F(DeviceIOTest, PacedDeviceFollowsTheScaledClock) {
  world.reset();
  install("basic.json", World::Options{});
  Clock::setScale(20);
  const ObjectID dev = id("iface-8");
  TimeStamp start;
  ASSERT_EQ(getCurrentTime(dev, start), kNoError);
  // 3 s of the device's clock (about 150 ms of real time at 20×), counted in host time.
  TimeStamp now;
  ASSERT_TRUE(waitFor([&] {
    return getCurrentTime(dev, now) == kNoError && now.sampleTime - start.sampleTime >= 48000 * 3;
  }));
  // Both fields come from one getCurrentTime call, so they describe the same instant. Host time is
  // in nanoseconds: 3 s is 3e9 × 48000e-9 = 144,000 samples.
  EXPECT_NEAR(now.sampleTime - start.sampleTime, static_cast<double>(now.hostTime - start.hostTime) * 48000e-9, 1.0);
  // The device plays the span, and never more than one output buffer past its clock.
  ASSERT_TRUE(waitFor([&] { return static_cast<double>(world->playedUpTo(dev)) >= now.sampleTime; }));
  const auto played = static_cast<double>(world->playedUpTo(dev));
  ASSERT_EQ(getCurrentTime(dev, now), kNoError);
  EXPECT_LE(played, now.sampleTime + 3 * 256);  // one more cycle may run between the two reads
}

TEST_F(DeviceIOTest, StopFromInsideTheBlockDoesNotWaitForItself) {
  const ObjectID dev = id("iface-8");
  int calls = 0;
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(dev,
                         [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {
                           ++calls;
                           // The proc is captured by reference because createIOProc fills it in
                           // only after the block has been built; it is valid by the time
                           // startDevice lets the block run. A stop that waited for the running
                           // block would hang here.
                           stopDevice(dev, proc);
                         },
                         proc),
            kNoError);
  ASSERT_EQ(startDevice(dev, proc), kNoError);
  world->runCycles(10);
  // Ten cycles are run but the stop takes effect after the first call, so the other nine must pass
  // without the block.
  EXPECT_EQ(calls, 1);
}

TEST_F(DeviceIOTest, NominalRateAcceptedRefusedOrLate) {
  // afterWrite is the rate read straight after the write, afterDelay the one read 300 ms later,
  // past the 200 ms delay set on the device.
  struct Case {
    const char* name;
    Rig::RateChange change;
    double afterWrite;
    double afterDelay;
  };
  for (const Case& c : {Case{"accept", Rig::RateChange::accept, 44100, 44100},
                        Case{"refuse", Rig::RateChange::refuse, 48000, 48000},
                        Case{"late", Rig::RateChange::late, 48000, 44100}}) {
    Rig rig = Rig::fromFile(rigPath("basic.json"));
    rig.devices[1].rateChange = c.change;
    rig.devices[1].rateChangeDelayMs = 200;
    world = World::install(rig, manualOptions());
    const ObjectID mic = id("mic-usb");
    const double rate = 44100;
    const PropertyAddress nsrt{kPropNominalSampleRate, kScopeGlobal, kElementMain};
    // The write reports success in all three cases, even when the device keeps its old rate. A
    // caller learns the outcome only by reading the rate back, possibly later.
    ASSERT_EQ(setPropertyData(mic, nsrt, 0, nullptr, sizeof rate, &rate), kNoError) << c.name;
    EXPECT_EQ(read<double>(mic, nsrt), c.afterWrite) << c.name;
    world->runFor(Clock::fromMilliseconds(300));
    EXPECT_EQ(read<double>(mic, nsrt), c.afterDelay) << c.name;
    const double unsupported = 96000;
    // A rate the device does not offer fails at once with a status, unlike a refused change, which
    // is silent.
    EXPECT_EQ(setPropertyData(mic, nsrt, 0, nullptr, sizeof unsupported, &unsupported), kUnsupportedFormatError) << c.name;
  }
}

TEST_F(DeviceIOTest, DeviceDescribedWithoutRatesOffersTheUsualOnes) {
  Rig rig;
  Rig::Device d;
  // No list of available rates is given, and the rate written below differs from the starting
  // 44100, so the write can succeed only through default rates.
  d.uid = "coded";
  d.sampleRate = 44100;
  d.output.streams = {2};
  rig.devices.push_back(d);
  world = World::install(rig, manualOptions());
  const double rate = 48000;
  const PropertyAddress nsrt{kPropNominalSampleRate, kScopeGlobal, kElementMain};
  ASSERT_EQ(setPropertyData(id("coded"), nsrt, 0, nullptr, sizeof rate, &rate), kNoError);
  EXPECT_EQ(read<double>(id("coded"), nsrt), 48000.0);
}

TEST_F(DeviceIOTest, RateChangeKeepsSampleTimeContinuous) {
  Clock::setManual(true);
  const ObjectID mic = id("mic-usb");
  TimeStamp before, after;
  ASSERT_EQ(getCurrentTime(mic, before), kNoError);
  const double rate = 44100;
  ASSERT_EQ(setPropertyData(mic, {kPropNominalSampleRate, kScopeGlobal, kElementMain}, 0, nullptr, sizeof rate, &rate), kNoError);
  ASSERT_EQ(getCurrentTime(mic, after), kNoError);
  // The manual clock does not move between the two reads, so any difference would be a jump caused
  // by the rate change itself.
  EXPECT_NEAR(after.sampleTime, before.sampleTime, 1e-6);
  Clock::advance(Clock::fromSeconds(1));
  ASSERT_EQ(getCurrentTime(mic, after), kNoError);
  // One second at the new rate counts 44100 × 1.00004 = 44101.764 samples: the device's 40 ppm
  // drift still applies after the change.
  EXPECT_NEAR(after.sampleTime - before.sampleTime, 44100 * (1 + 40e-6), 1e-3);
}

TEST_F(DeviceIOTest, MicrophoneThatStopsDeliversNoMoreCycles) {
  const ObjectID mic = id("mic-usb");
  int calls = 0;
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(mic, [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) { ++calls; }, proc), kNoError);
  startDevice(mic, proc);
  world->runFor(Clock::fromMilliseconds(20));
  // Proves the block was running before the microphone stops; otherwise the equal counts at the
  // end would mean nothing.
  ASSERT_GT(calls, 0);
  world->stopMicrophone("mic-usb");
  const int before = calls;
  world->runFor(Clock::fromMilliseconds(50));
  EXPECT_EQ(calls, before);
}

TEST_F(DeviceIOTest, DeviceVanishingMidRunStopsItsBlocksAndIsAnnounced) {
  Rig rig = Rig::fromFile(rigPath("basic.json"));
  Rig::Fault vanish;
  vanish.kind = Rig::FaultKind::vanish;
  vanish.device = "iface-8";
  Clock::setManual(true);
  // The fault time is absolute clock time, 100 ms from now. The clock is made manual first so that
  // it stands still until the world runs: the first 50 ms fall before the fault, and the next 100
  // ms pass it.
  vanish.atSeconds = Clock::nowSeconds() + 0.1;
  rig.faults.push_back(vanish);
  world = World::install(rig, manualOptions());
  QObject context;
  int announced = 0;
  addPropertyListener(kSystemObject, {kPropDevices, kScopeGlobal, kElementMain}, &context, [&] { ++announced; });
  const ObjectID dev = id("iface-8");
  int calls = 0;
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(dev, [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) { ++calls; }, proc), kNoError);
  startDevice(dev, proc);
  world->runFor(Clock::fromMilliseconds(50));
  ASSERT_GT(calls, 0);
  world->runFor(Clock::fromMilliseconds(100));
  const int atVanish = calls;
  world->runFor(Clock::fromMilliseconds(100));
  EXPECT_EQ(calls, atVanish);
  EXPECT_EQ(id("iface-8"), kUnknownObject);
  // The proc and the old device ID are still held here, as a caller would hold them; starting with
  // them must fail with a status.
  EXPECT_EQ(startDevice(dev, proc), kBadDeviceError);
  // Listeners are called from the event loop, so the announcement is counted only once pending
  // events have been processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(announced, 1);
}

TEST_F(DeviceIOTest, MicrophonePermissionRequestIsAnsweredOnAnotherThread) {
  for (bool answer : {true, false}) {
    Rig rig = Rig::fromFile(rigPath("basic.json"));
    rig.micAuthorization = MicAuthorization::notDetermined;
    rig.micRequestAnswer = answer;
    world = World::install(rig, manualOptions());
    EXPECT_EQ(micAuthorizationStatus(), MicAuthorization::notDetermined);
    // granted starts as the opposite of the expected answer, so the comparison below can pass only
    // if the callback has set it.
    std::atomic<bool> done{false}, granted{!answer};
    std::thread::id answeredOn;
    requestMicAccess([&](bool g) {
      answeredOn = std::this_thread::get_id();
      granted = g;
      // Set last: the waiting thread reads answeredOn, which is not atomic, only after it has seen
      // done become true.
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(granted, answer);
    EXPECT_NE(answeredOn, std::this_thread::get_id());
    EXPECT_EQ(micAuthorizationStatus(), answer ? MicAuthorization::authorized : MicAuthorization::denied);
  }
}

}  // namespace
}  // namespace ambio::platform::hw::test
