// A paced device whose thread is stuck inside an I/O block (a plug-in that never returns) goes on
// from a fresh thread; the stuck one drops to the lowest scheduling class, nothing waits for it
// and, back at last, it calls no block again. And a device held up far behind its clock leaves
// out what it owes beyond a bound, unless a measurement records the room.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "support/VirtualHardwareTest.h"
#include "support/Wait.h"

namespace ambio::platform::hw::test {
namespace {

using ambio::test::waitFor;

// A block that holds its first call until let go and counts the calls by thread.
struct HeldBlock {
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false, released = false;
  pid_t stuck = 0;
  double stuckSample = 0;
  std::map<pid_t, int> calls;

  IOBlock block() {
    return [this](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp& outTime) {
      std::unique_lock lock(mutex);
      ++calls[::gettid()];
      if (stuck != 0) return;
      stuck = ::gettid();
      stuckSample = outTime.sampleTime;
      holding = true;
      changed.notify_all();
      changed.wait(lock, [this] { return released; });
      holding = false;
    };
  }
  bool waitUntilHeld() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [this] { return holding; });
  }
  void letGo() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
  int callsBy(pid_t thread) {
    std::lock_guard lock(mutex);
    return calls.count(thread) ? calls[thread] : 0;
  }
  int callsByOthers() {
    std::lock_guard lock(mutex);
    int n = 0;
    for (const auto& [thread, count] : calls) n += thread == stuck ? 0 : count;
    return n;
  }
};

bool threadAlive(pid_t thread) { return std::filesystem::exists("/proc/self/task/" + std::to_string(thread)); }

class CycleTakeoverTest : public HardwareTest {};

}  // namespace

TEST_F(CycleTakeoverTest, AFreshThreadRunsTheCyclesOfADeviceStuckInABlock) {
  install("calibration-51.json", World::Options{});
  const ObjectID iface = id("iface");
  auto held = std::make_shared<HeldBlock>();
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(iface, held->block(), proc), kNoError);
  ASSERT_EQ(startDevice(iface, proc), kNoError);
  ASSERT_TRUE(held->waitUntilHeld());
  const pid_t stuck = held->stuck;

  EXPECT_EQ(abandonStuckCycle(iface, proc + 1, held->stuckSample), kIllegalOperationError) << "another procedure";
  EXPECT_EQ(abandonStuckCycle(iface, proc, held->stuckSample + 256), kIllegalOperationError) << "another cycle";
  EXPECT_EQ(abandonStuckCycle(iface, proc, held->stuckSample), kNoError);
  EXPECT_EQ(abandonStuckCycle(iface, proc, held->stuckSample), kIllegalOperationError) << "taken over already";

  EXPECT_TRUE(waitFor([&] { return held->callsByOthers() >= 20; })) << "no fresh thread runs the cycles";
  EXPECT_EQ(world->abandonedCycleThreads(iface), std::vector<pid_t>{stuck});
  EXPECT_EQ(sched_getscheduler(stuck), SCHED_IDLE);

  // Stopping and destroying wait for the fresh thread's cycle only.
  std::promise<void> stopped;
  std::thread rescue([&, done = stopped.get_future()] {
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) held->letGo();
  });
  EXPECT_EQ(stopDevice(iface, proc), kNoError);
  EXPECT_EQ(destroyIOProc(iface, proc), kNoError);
  const bool stillHeld = [&] {
    std::lock_guard lock(held->mutex);
    return held->holding;
  }();
  stopped.set_value();
  rescue.join();
  EXPECT_TRUE(stillHeld) << "the stop waited for the stuck thread";

  // Back at last, the stuck thread leaves without another call.
  held->letGo();
  EXPECT_TRUE(waitFor([&] { return !threadAlive(stuck); }));
  EXPECT_EQ(held->callsBy(stuck), 1);
}

TEST_F(CycleTakeoverTest, ByHandNothingCanTakeTheCyclesOver) {
  install("calibration-51.json");
  const ObjectID iface = id("iface");
  IOProcID proc = 0;
  ASSERT_EQ(createIOProc(iface, [](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {}, proc),
            kNoError);
  ASSERT_EQ(startDevice(iface, proc), kNoError);
  EXPECT_EQ(abandonStuckCycle(iface, proc, 0), kUnsupportedOperationError);
}

TEST_F(CycleTakeoverTest, ADeviceHeldUpFarBehindLeavesOutWhatItOwesUnlessTheRoomIsRecorded) {
  struct Case {
    const char* name;
    bool recording;
  };
  for (const Case test : {Case{"nothing records the room", false}, Case{"the microphone records", true}}) {
    SCOPED_TRACE(test.name);
    install("calibration-51.json", World::Options{});
    const ObjectID iface = id("iface"), mic = id("mic-usb");
    // The interface's thread is held up for a second and a half, three times the bound.
    auto calls = std::make_shared<std::atomic<int>>(0);
    IOProcID play = 0, listen = 0;
    ASSERT_EQ(createIOProc(iface,
                           [calls](const TimeStamp& now, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {
                             if (++*calls == 5)
                               Clock::sleepUntil(static_cast<Clock::HostNs>(now.hostTime) + Clock::fromSeconds(1.5));
                           },
                           play),
              kNoError);
    ASSERT_EQ(startDevice(iface, play), kNoError);
    if (test.recording) {
      ASSERT_EQ(createIOProc(mic, [](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {},
                             listen),
                kNoError);
      ASSERT_EQ(startDevice(mic, listen), kNoError);
    }
    // Caught up: a few cycles on time after the hold.
    const auto caughtUp = [&] {
      TimeStamp now;
      return getCurrentTime(iface, now) == kNoError && world->playedUpTo(iface) > now.sampleTime;
    };
    ASSERT_TRUE(waitFor([&] { return *calls > 10 && caughtUp(); }));
    const auto counters = world->cycleCounters(iface);
    // 1.5 s owed in cycles of 256 frames: about 280 cycles, all but the last left out.
    if (test.recording)
      EXPECT_EQ(counters.skipped, 0u);
    else
      EXPECT_GT(counters.skipped, 150u);
    EXPECT_EQ(world->cycleCounters(mic).skipped, 0u);
    stopDevice(iface, play);
    destroyIOProc(iface, play);
    if (listen) {
      stopDevice(mic, listen);
      destroyIOProc(mic, listen);
    }
  }
}

}  // namespace ambio::platform::hw::test
