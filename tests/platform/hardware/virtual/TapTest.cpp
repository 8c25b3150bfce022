// Process taps and private aggregate devices: what other programs play, captured and muted.
#include <QUuid>
#include <QVariantList>
#include <cmath>
#include <vector>

#include "support/VirtualHardwareTest.h"

namespace ambio::platform::hw::test {
namespace {

// Captures what other programs play and compares it with what the device itself puts out. The
// chain has three links: a tap on a device's stream, a private aggregate device that names the tap
// by its uuid, and an IO block on the aggregate that receives the samples. They are created in
// that order and, where a test tears them down, removed in reverse. Levels are measured after
// world->runFor has let time pass, with this root mean square, which sums in double and gives 0
// for an empty recording. Other tests read the process and device properties that go with the
// chain.
double rms(const std::vector<float>& x) {
  double sum = 0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

// The helpers split the chain so that a test can stop halfway: tapOf and aggregateFor only fill in
// descriptions, capture runs everything from creation to teardown, and playedLevel looks at the
// device's side.
class TapTest : public HardwareTest {
 protected:
  void SetUp() override { install("tap.json"); }

  TapDescription tapOf(const std::string& uid, TapMuteBehavior mute) {
    TapDescription d;
    d.name = "Tessaro Ambio";
    d.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    // The tap takes every process but the listed ones, so what this process plays itself stays out
    // of the capture.
    d.excludedProcesses = {world->ownProcess()};
    d.deviceUID = uid;
    d.stream = 0;
    d.isPrivate = true;
    d.muteBehavior = mute;
    return d;
  }
  // The aggregate finds its tap through the uuid, so this needs the same description that went to
  // createProcessTap. A second call of tapOf would carry a new uuid that matches no tap.
  static QVariantMap aggregateFor(const TapDescription& tap) {
    QVariantMap sub{{kSubTapUIDKey, QString::fromStdString(tap.uuid)}, {kSubTapDriftCompensationKey, false}};
    return {{kAggregateNameKey, "Tessaro Ambio captura"},
            {kAggregateUIDKey, "ambio.capture." + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
            {kAggregateIsPrivateKey, true},
            {kAggregateTapAutoStartKey, true},
            {kAggregateTapListKey, QVariantList{sub}}};
  }

  // A block that keeps the first channel of the input.
  static IOBlock keepingLeft(std::vector<float>& captured) {
    // The vector is captured by reference, so it must outlive the use of the IO block.
    return [&captured](const TimeStamp&, const BufferList* in, const TimeStamp&, BufferList*, const TimeStamp&) {
      const auto& b = in->buffers[0];
      const auto* x = static_cast<const float*>(b.data);
      // Samples are interleaved 4-byte floats, so a frame takes 4 bytes per channel. With two
      // channels, 4096 bytes make 4096 / 8 = 512 frames, and the left samples sit at x[0], x[2],
      // x[4] and so on.
      for (std::uint32_t i = 0; i < b.dataByteSize / (4 * b.numberChannels); ++i) captured.push_back(x[i * b.numberChannels]);
    };
  }

  // Builds tap + aggregate + a capturing block; returns the captured left channel.
  std::vector<float> capture(TapMuteBehavior mute, Status* tapStatus = nullptr) {
    const auto tap = tapOf("iface-2", mute);
    ObjectID tapID = 0;
    const Status s = createProcessTap(tap, tapID);
    // The status is handed out before the early return, so a caller can see why nothing was
    // captured. At that point there is no aggregate or IO block to remove.
    if (tapStatus) *tapStatus = s;
    if (s != kNoError) return {};
    ObjectID aggregate = 0;
    EXPECT_EQ(createAggregateDevice(aggregateFor(tap), aggregate), kNoError);
    std::vector<float> captured;
    IOProcID proc = 0;
    EXPECT_EQ(createIOProc(aggregate, keepingLeft(captured), proc), kNoError);
    EXPECT_EQ(startDevice(aggregate, proc), kNoError);
    world->runFor(Clock::fromMilliseconds(200));
    stopDevice(aggregate, proc);
    destroyIOProc(aggregate, proc);
    // The aggregate goes first because it still refers to the tap.
    EXPECT_EQ(destroyAggregateDevice(aggregate), kNoError);
    EXPECT_EQ(destroyProcessTap(tapID), kNoError);
    return captured;
  }

  // Measures the first channel over the last frames the device has played. The window reaches back
  // from the present, so after a change enough time must run for it to hold only new frames.
  double playedLevel(std::int64_t frames = 4800) {
    const ObjectID dev = id("iface-2");
    const auto end = world->playedUpTo(dev);
    return rms(world->playedOutput(dev, 0, end - frames, static_cast<std::size_t>(frames)));
  }

  // -6 dBFS tone: RMS 0.5/√2.
  static constexpr double kToneRms = 0.35355;
};

TEST_F(TapTest, WithoutATapOtherProgramsAreHeardOnTheDevice) {
  world->runFor(Clock::fromMilliseconds(200));
  // The tolerance also covers the rounding in the tone's level: -6 dB is an amplitude of 0.5012,
  // so the RMS is 0.3544 rather than 0.35355.
  EXPECT_NEAR(playedLevel(), kToneRms, 0.01);
}

TEST_F(TapTest, MutedWhenTappedCapturesTheProgrammeAndSilencesItOnTheDevice) {
  std::vector<float> captured;
  // Starts below any possible level, so the exact 0 expected later can only come from a
  // measurement.
  double heardWhileTapped = -1;
  {
    const auto tap = tapOf("iface-2", TapMuteBehavior::mutedWhenTapped);
    ObjectID tapID = 0, aggregate = 0;
    ASSERT_EQ(createProcessTap(tap, tapID), kNoError);
    ASSERT_EQ(createAggregateDevice(aggregateFor(tap), aggregate), kNoError);
    // The tap and the aggregate exist here, but no IO block runs yet.
    world->runFor(Clock::fromMilliseconds(100));
    EXPECT_NEAR(playedLevel(), kToneRms, 0.01) << "a tap nobody reads mutes nothing";
    IOProcID proc = 0;
    ASSERT_EQ(createIOProc(aggregate, keepingLeft(captured), proc), kNoError);
    ASSERT_EQ(startDevice(aggregate, proc), kNoError);
    world->runFor(Clock::fromMilliseconds(200));
    // Measured while the block is still running, since stopping it makes the programme audible
    // again.
    heardWhileTapped = playedLevel();
    ASSERT_EQ(stopDevice(aggregate, proc), kNoError);
    world->runFor(Clock::fromMilliseconds(100));
    EXPECT_NEAR(playedLevel(), kToneRms, 0.01) << "heard again once nobody reads the tap";
  }
  // Muting has to give exact silence, not just a lower level.
  EXPECT_EQ(heardWhileTapped, 0.0);
  ASSERT_GT(captured.size(), 4800u);
  // Only the last 4800 samples are measured, which leaves out the start of the capture. The size
  // check above keeps the iterator from pointing before the beginning.
  EXPECT_NEAR(rms(std::vector<float>(captured.end() - 4800, captured.end())), kToneRms, 0.01);
}

TEST_F(TapTest, UnmutedTapLeavesTheProgrammeAudible) {
  const auto captured = capture(TapMuteBehavior::unmuted);
  // The tap is already destroyed here, but no time has run since, so the window still shows what
  // was played while it was being read.
  EXPECT_NEAR(playedLevel(), kToneRms, 0.01);
  ASSERT_GT(captured.size(), 4800u);
  EXPECT_NEAR(rms(std::vector<float>(captured.end() - 4800, captured.end())), kToneRms, 0.01);
}

TEST_F(TapTest, ExcludedProcessesAreNeitherTappedNorMuted) {
  const auto tap = [&] {
    auto t = tapOf("iface-2", TapMuteBehavior::mutedWhenTapped);
    // Process 4242 plays the tone, so with it excluded the tap has nothing to deliver and nothing
    // to mute.
    t.excludedProcesses.push_back(world->processID(4242));
    return t;
  }();
  ObjectID tapID = 0, aggregate = 0;
  ASSERT_EQ(createProcessTap(tap, tapID), kNoError);
  ASSERT_EQ(createAggregateDevice(aggregateFor(tap), aggregate), kNoError);
  // A final value of 0 rather than -1 proves that the block was called and was given silence. Each
  // call overwrites the level, so it is the peak of the latest block.
  double capturedLevel = -1;
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(aggregate,
                         [&](const TimeStamp&, const BufferList* in, const TimeStamp&, BufferList*, const TimeStamp&) {
                           const auto* x = static_cast<const float*>(in->buffers[0].data);
                           double peak = 0;
                           // Dividing by 4 alone counts samples rather than frames, so the peak
                           // covers all channels in the buffer.
                           for (std::uint32_t i = 0; i < in->buffers[0].dataByteSize / 4; ++i) peak = std::max(peak, std::abs(double(x[i])));
                           capturedLevel = peak;
                         },
                         proc),
            kNoError);
  startDevice(aggregate, proc);
  world->runFor(Clock::fromMilliseconds(200));
  EXPECT_EQ(capturedLevel, 0.0);
  EXPECT_NEAR(playedLevel(), kToneRms, 0.01);
}

TEST_F(TapTest, PendingPermissionCreatesTheTapButNothingArrivesAndNothingIsMuted) {
  world->setCapturePermission(CapturePermission::pending);
  int calls = 0;
  const auto tap = tapOf("iface-2", TapMuteBehavior::mutedWhenTapped);
  ObjectID tapID = 0, aggregate = 0;
  ASSERT_EQ(createProcessTap(tap, tapID), kNoError);
  ASSERT_EQ(createAggregateDevice(aggregateFor(tap), aggregate), kNoError);
  std::uint32_t size = 0;
  ASSERT_EQ(getPropertyDataSize(aggregate, {kPropStreamConfiguration, kScopeInput, kElementMain}, 0, nullptr, size), kNoError);
  IOProcID proc = 0;
  // Counting calls tells a block that is never called from one that is called with silence; while
  // permission is pending, the first is expected.
  ASSERT_EQ(createIOProc(aggregate, [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) { ++calls; }, proc), kNoError);
  ASSERT_EQ(startDevice(aggregate, proc), kNoError);
  world->runFor(Clock::fromMilliseconds(300));
  EXPECT_EQ(calls, 0);
  EXPECT_NEAR(playedLevel(), kToneRms, 0.01);
  // Granted later, audio arrives and the programme is muted.
  world->setCapturePermission(CapturePermission::granted);
  // The block was started while permission was pending and is not started again, so the grant has
  // to reach a running device.
  world->runFor(Clock::fromMilliseconds(100));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(playedLevel(), 0.0);
}

TEST_F(TapTest, DeniedPermissionRefusesTheTap) {
  world->setCapturePermission(CapturePermission::denied);
  Status status = kNoError;
  // The returned samples are of no interest, as capture gives up once the tap is refused. The
  // status begins as kNoError, so the error checked next must have come from that call.
  capture(TapMuteBehavior::mutedWhenTapped, &status);
  EXPECT_EQ(status, kPermissionDeniedError);
  world->runFor(Clock::fromMilliseconds(100));
  EXPECT_NEAR(playedLevel(), kToneRms, 0.01);
}

TEST_F(TapTest, AggregateCarriesTheTappedStreamsChannelsAndJoinsTheDeviceList) {
  const auto tap = tapOf("iface-2", TapMuteBehavior::mutedWhenTapped);
  ObjectID tapID = 0, aggregate = 0;
  ASSERT_EQ(createProcessTap(tap, tapID), kNoError);
  ASSERT_EQ(createAggregateDevice(aggregateFor(tap), aggregate), kNoError);
  EXPECT_EQ(read<std::uint32_t>(aggregate, address(kPropTransportType)), kTransportAggregate);
  EXPECT_EQ(readString(aggregate, address(kPropName)), "Tessaro Ambio captura");
  std::uint32_t size = 0;
  ASSERT_EQ(getPropertyDataSize(kSystemObject, address(kPropDevices), 0, nullptr, size), kNoError);
  // The size is in bytes at 4 per device id: the rig's two devices and the aggregate make 12, and
  // 8 remain after its removal.
  EXPECT_EQ(size, 3u * 4u);
  ASSERT_EQ(destroyAggregateDevice(aggregate), kNoError);
  ASSERT_EQ(getPropertyDataSize(kSystemObject, address(kPropDevices), 0, nullptr, size), kNoError);
  EXPECT_EQ(size, 2u * 4u);
  // The id is stale by now, and destroying it again must report an error.
  EXPECT_EQ(destroyAggregateDevice(aggregate), kBadDeviceError);
}

TEST_F(TapTest, ProcessesReportWhereTheyPlay) {
  const ObjectID tone = world->processID(4242), chat = world->processID(4343), own = world->ownProcess();
  EXPECT_EQ(read<std::uint32_t>(tone, address(kPropProcessIsRunningOutput)), 1u);
  EXPECT_EQ(read<std::uint32_t>(chat, address(kPropProcessIsRunningOutput)), 0u);
  EXPECT_EQ(read<std::uint32_t>(own, address(kPropProcessIsRunningOutput)), 0u);
  EXPECT_EQ(read<ObjectID>(tone, address(kPropProcessDevices, kScopeOutput)), id("iface-2"));
  IOProcID proc = 0;
  // The block writes nothing and no time runs before the checks: starting it is enough for this
  // process to count as playing on that device.
  ASSERT_EQ(createIOProc(id("other"), [](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {}, proc), kNoError);
  ASSERT_EQ(startDevice(id("other"), proc), kNoError);
  EXPECT_EQ(read<std::uint32_t>(own, address(kPropProcessIsRunningOutput)), 1u);
  EXPECT_EQ(read<ObjectID>(own, address(kPropProcessDevices, kScopeOutput)), id("other"));
}

TEST_F(TapTest, SourceFollowingTheSystemOutputMovesToItsClock) {
  Rig rig = Rig::fromFile(rigPath("tap.json"));
  rig.sources[0].device = "";                 // plays to the system output
  // A source that kept counting in the old device's sample times would be about a million frames
  // off on this one, and the level check at the end would not find the tone.
  rig.devices[1].offsetFrames = -1'000'000;   // the other device's clock is far behind
  // The rig was changed in memory, so it is installed in place of the world that SetUp made.
  world = World::install(rig, manualOptions());
  world->runFor(Clock::fromMilliseconds(100));
  EXPECT_NEAR(playedLevel(), kToneRms, 0.01);
  const ObjectID other = id("other");
  ASSERT_EQ(setPropertyData(kSystemObject, address(kPropDefaultOutputDevice), 0, nullptr, 4, &other), kNoError);
  world->runFor(Clock::fromMilliseconds(200));
  EXPECT_EQ(playedLevel(), 0.0);
  const auto end = world->playedUpTo(other);
  // playedLevel is tied to iface-2, so the same window of 4800 frames is taken here from the other
  // device.
  EXPECT_NEAR(rms(world->playedOutput(other, 0, end - 4800, 4800)), kToneRms, 0.01);
  EXPECT_EQ(read<ObjectID>(world->processID(4242), address(kPropProcessDevices, kScopeOutput)), other);
}

}  // namespace
}  // namespace ambio::platform::hw::test
