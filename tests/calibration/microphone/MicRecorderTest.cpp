/*
 * Feeds a recorder hand-built input cycles and checks which samples it keeps, how windows are
 * addressed by sample time and when recorded frames become visible. Cycles go in through capture()
 * with a chosen time stamp; stamps() tells the first and the end position, -1 meaning nothing
 * recorded, and read() and takePeak() hand the audio back. The tests on the fixture instead let a
 * virtual world drive the recorder through its device, to cover opening, closing and failures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "calibration/microphone/MicRecorder.h"
#include "platform/hardware/AudioHardware.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "support/HandRun.h"
#include "support/LowPriorityHolder.h"

namespace ambio {

// The tests' way to the recorder's lock.
struct RealtimeLockProbe {
  static platform::UnfairLock& lock(MicRecorder& r) { return r.lock_; }
};

namespace {

namespace hw = platform::hw;

// Input buffers of a cycle: interleaved streams, sample value = 1000·stream + 100·channel + frame.
class Cycle {
 public:
  // The sample values tell channels apart only up to 100 frames: with 101, frame 100 of channel 0
  // equals frame 0 of channel 1. Longer cycles here are mono, where the value is simply the frame
  // number.
  Cycle(std::vector<int> channelsPerStream, int frames) : storage_(hw::BufferList::sizeFor(channelsPerStream.size())) {
    list()->numberBuffers = static_cast<std::uint32_t>(channelsPerStream.size());
    for (std::size_t b = 0; b < channelsPerStream.size(); ++b) {
      const int n = channelsPerStream[b];
      // Growing data_ moves the inner vectors without moving their samples, so the pointers
      // already stored in earlier buffers stay valid.
      auto& samples = data_.emplace_back(static_cast<std::size_t>(n * frames));
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < n; ++c) samples[static_cast<std::size_t>(i * n + c)] = 1000.0f * b + 100.0f * c + i;
      auto& buffer = list()->buffers[b];
      buffer.numberChannels = static_cast<std::uint32_t>(n);
      buffer.dataByteSize = static_cast<std::uint32_t>(samples.size() * 4);
      buffer.data = samples.data();
    }
  }
  hw::BufferList* list() { return reinterpret_cast<hw::BufferList*>(storage_.data()); }
  std::vector<float>& samples(std::size_t buffer) { return data_[buffer]; }

 private:
  std::vector<std::byte> storage_;
  std::vector<std::vector<float>> data_;
};

hw::TimeStamp at(double sampleTime) {
  hw::TimeStamp t;
  t.sampleTime = sampleTime;
  t.flags = hw::kTimeStampSampleTimeValid;
  return t;
}

TEST(MicRecorder, RecordsTheChannelCountedAcrossBuffers) {
  struct Case {
    const char* name;
    std::vector<int> streams;
    std::int64_t channel;
    float first;  // expected sample of frame 0, or NaN for nothing recorded
  };
  const float nothing = std::numeric_limits<float>::quiet_NaN();
  // The channel is counted through the buffers in order: with {2, 2}, channel 2 passes the two of
  // buffer 0 and lands on channel 0 of buffer 1, whose first sample is 1000. With {0, 1} the empty
  // buffer uses up no channel, so channel 0 is already in buffer 1.
  const Case cases[] = {
      {"first channel", {2, 2}, 0, 0},
      {"second channel of the first buffer", {2, 2}, 1, 100},
      {"first channel of the second buffer", {2, 2}, 2, 1000},
      {"beyond every buffer", {2, 2}, 4, nothing},
      {"negative channel", {2, 2}, -1, nothing},
      {"empty buffer skipped", {0, 1}, 0, 1000},
  };
  for (const auto& c : cases) {
    MicRecorder recorder(0, c.channel);
    Cycle cycle(c.streams, 16);
    recorder.capture(cycle.list(), at(0));
    const auto window = recorder.read(0, 2);
    // NaN compares unequal to everything, itself included, so the marker has to be tested with
    // isnan.
    if (std::isnan(c.first)) {
      EXPECT_FALSE(window) << c.name;
      EXPECT_EQ(recorder.stamps().written, -1) << c.name;
    } else {
      ASSERT_TRUE(window) << c.name;
      EXPECT_EQ((*window)[0], c.first) << c.name;
      EXPECT_EQ((*window)[1], c.first + 1) << c.name;
    }
  }
}

TEST(MicRecorder, ABufferWithoutDataIsPassedOver) {
  MicRecorder recorder(0, 0);
  Cycle cycle({1}, 8);
  // Channel count and byte size stay set, so only the null pointer can make capture() skip the
  // buffer.
  cycle.list()->buffers[0].data = nullptr;
  recorder.capture(cycle.list(), at(0));
  EXPECT_EQ(recorder.stamps().base, -1);
}

TEST(MicRecorder, AnEmptyCycleDoesNotFixTheOrigin) {
  MicRecorder recorder(0, 0);
  Cycle empty({1}, 0);
  // Were 500 taken as the base here, the four frames that arrive at 1000 would be counted from the
  // wrong origin.
  recorder.capture(empty.list(), at(500));
  EXPECT_EQ(recorder.stamps().base, -1);
  Cycle cycle({1}, 4);
  recorder.capture(cycle.list(), at(1000));
  EXPECT_EQ(recorder.stamps().base, 1000);
}

TEST(MicRecorder, WindowsAreCutBySampleTime) {
  MicRecorder recorder(0, 0);
  Cycle cycle({1}, 512);
  recorder.capture(cycle.list(), at(1000));
  EXPECT_EQ(recorder.stamps().base, 1000);
  // The written stamp is the end, one past the last frame: 1000 + 512. A window from 1001 of 512
  // frames would end at 1513 and is refused.
  EXPECT_EQ(recorder.stamps().written, 1512);

  const auto whole = recorder.read(1000, 512);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->back(), 511);
  EXPECT_FALSE(recorder.read(999, 1));      // before the first frame
  EXPECT_FALSE(recorder.read(1001, 512));   // not yet complete
  EXPECT_FALSE(recorder.read(1000, -1));
  EXPECT_EQ(recorder.read(1000.4, 1)->front(), 0);  // rounds to slot 0
  EXPECT_EQ(recorder.read(1000.5, 1)->front(), 1);  // halves away from zero
  // Zero frames give an empty window, while a negative count gives none at all.
  EXPECT_TRUE(recorder.read(1200, 0)->empty());
}

TEST(MicRecorder, AWindowThatLeftTheRingIsRefused) {
  MicRecorder recorder(0, 0);
  Cycle cycle({1}, 4096);
  const double last = static_cast<double>(MicRecorder::kRingSize);
  // The bound is inclusive, so more than one ring's worth is written and the oldest frames are
  // overwritten. The refused position below is then still at or after the base of 0: it is refused
  // for having left the ring, not for preceding the recording.
  for (double t = 0; t <= last; t += 4096) recorder.capture(cycle.list(), at(t));
  const double written = recorder.stamps().written;
  EXPECT_FALSE(recorder.read(written - MicRecorder::kRingSize - 1, 1));
  EXPECT_TRUE(recorder.read(written - MicRecorder::kRingSize, 1));
}

TEST(MicRecorder, CyclesRecordedWhileALowerPriorityThreadHoldsTheLockAreKeptAndPublishedLater) {
  MicRecorder recorder(1, 0);
  Cycle cycle({1}, 64);
  recorder.capture(cycle.list(), at(500));
  ASSERT_TRUE(test::completesWhileHeld(RealtimeLockProbe::lock(recorder), [&] {
    // These two cycles must return without the lock, so they can only be stored; the written stamp
    // stays at 500 + 64 = 564 until a later cycle gets the lock.
    recorder.capture(cycle.list(), at(564));
    recorder.capture(cycle.list(), at(628));
  })) << "the microphone's cycle waited for its lock";
  EXPECT_EQ(recorder.stamps().written, 564) << "the held cycles are not published yet";
  // With the lock free again, this cycle publishes the held ones along with its own: 692 + 64 =
  // 756. The 256 frames read back are four ramps of 0 to 63, and a gap or a cycle out of place
  // would break the i % 64 pattern.
  recorder.capture(cycle.list(), at(692));
  EXPECT_EQ(recorder.stamps().base, 500);
  EXPECT_EQ(recorder.stamps().written, 756);
  const auto all = recorder.read(500, 256);
  ASSERT_TRUE(all);
  for (int i = 0; i < 256; ++i) ASSERT_EQ((*all)[static_cast<std::size_t>(i)], static_cast<float>(i % 64)) << i;
  EXPECT_EQ(recorder.takePeak(), 63.0f);
}

TEST(MicRecorder, PeakIsTakenAndReset) {
  MicRecorder recorder(0, 0);
  Cycle cycle({1}, 4);
  // Four values for four frames fit the existing storage, so the buffer's data pointer still leads
  // to them. The peak is the largest magnitude, 0.5 from -0.5, and the NaN must not spoil it.
  cycle.samples(0) = {0.25f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f};
  recorder.capture(cycle.list(), at(0));
  EXPECT_EQ(recorder.takePeak(), 0.5f);
  EXPECT_EQ(recorder.takePeak(), 0.0f);
}

class MicRecorderOnHardware : public ::testing::Test {
 protected:
  void SetUp() override {
    world = test::installByHand(hw::Rig::fromFile(std::string(AMBIO_TEST_DATA_DIR) + "/rigs/calibrator-room.json"));
    mic = world->deviceID("mic-usb");
  }
  // A test's recorder is a local of its body and is gone before this runs, so it never outlives
  // its world. The current world and the clock are global and would otherwise leak into the next
  // test.
  void TearDown() override {
    world.reset();
    hw::World::setCurrent(nullptr);
    platform::Clock::reset();
  }
  std::shared_ptr<hw::World> world;
  hw::ObjectID mic = 0;
};

TEST_F(MicRecorderOnHardware, RecordsFromStartUntilClosed) {
  MicRecorder recorder(mic, 0);
  recorder.start();
  world->runFor(platform::Clock::fromMilliseconds(100));
  const auto stamps = recorder.stamps();
  EXPECT_GE(stamps.base, 0);
  EXPECT_GT(stamps.written, stamps.base);
  recorder.close();
  EXPECT_FALSE(recorder.isOpen());
  // Gives the world time for further cycles, which would move the written stamp if the recorder
  // were still attached.
  world->runFor(platform::Clock::fromMilliseconds(100));
  EXPECT_EQ(recorder.stamps().written, stamps.written);
}

TEST_F(MicRecorderOnHardware, FailuresCarryTheirStatus) {
  struct Case {
    const char* call;
    const char* text;
  };
  const Case cases[] = {
      {"createIOProc", "No se pudo abrir la entrada del micrófono (-50)."},
      {"start", "No se pudo iniciar la grabación del micrófono (-50)."},
  };
  for (const auto& c : cases) {
    hw::Rig::Fault fault;
    fault.call = c.call;
    fault.device = "mic-usb";
    fault.status = hw::kParamError;
    // One use per fault: the second case must get past createIOProc to fail at start, which it
    // could not if the first fault still applied.
    fault.count = 1;
    world->addFault(fault);
    MicRecorder recorder(mic, 0);
    try {
      recorder.start();
      ADD_FAILURE() << c.call;
    } catch (const MicRecorder::Failure& failure) {
      EXPECT_EQ(failure.description(), QString::fromUtf8(c.text));
      EXPECT_EQ(failure.status(), -50);
    }
    // Holds for the second case too, where the device's callback had already been created when
    // start failed.
    EXPECT_FALSE(recorder.isOpen());
  }
}

}  // namespace
}  // namespace ambio
