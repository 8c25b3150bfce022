// What the virtual devices' cycles run with: denormals flushed in every cycle of the interface
// and of the microphone, on their own threads (paced) as on the test's thread (by hand), and
// the thread's own mode given back after each cycle; paced, real-time scheduling wherever the
// system lets this process have it, as an audio device's thread has.
#include <sched.h>

#include <atomic>
#include <cfloat>

#include "support/RealTimeAllowed.h"
#include "support/VirtualHardwareTest.h"
#include "support/Wait.h"

namespace ambio::platform::hw::test {
namespace {

using ambio::test::realTimeAllowed;
using ambio::test::waitFor;

// A denormal times one: itself, or zero where denormals are flushed. Volatile, so the compiler
// cannot work it out beforehand.
float timesOne(float x) {
  volatile float a = x;
  volatile float b = 1.0f;
  return a * b;
}

constexpr float kDenormal = FLT_MIN / 4;

class CycleThreadTest : public HardwareTest {
 protected:
  // Counts a device's cycles and those that flushed a denormal, and the thread's scheduling.
  struct Watch {
    ObjectID device = 0;
    IOProcID proc = 0;
    std::atomic<int> cycles{0}, flushed{0}, policy{-1};
  };

  void watch(Watch& w, ObjectID device) {
    w.device = device;
    ASSERT_EQ(createIOProc(device,
                           [&w](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {
                             if (timesOne(kDenormal) == 0.0f) ++w.flushed;
                             w.policy = sched_getscheduler(0);
                             ++w.cycles;
                           },
                           w.proc),
              kNoError);
    ASSERT_EQ(startDevice(device, w.proc), kNoError);
  }
  static void unwatch(Watch& w) {
    stopDevice(w.device, w.proc);
    destroyIOProc(w.device, w.proc);
  }
};

TEST_F(CycleThreadTest, EveryCycleOfTheInterfaceAndTheMicrophoneFlushesDenormals) {
  ASSERT_EQ(timesOne(kDenormal), kDenormal) << "denormals already flushed on the test's thread";
  for (const bool paced : {true, false}) {
    SCOPED_TRACE(paced ? "paced" : "by hand");
    install("calibration-51.json", paced ? World::Options{} : manualOptions());
    Watch interface, microphone;
    watch(interface, id("iface"));
    watch(microphone, id("mic-usb"));
    if (paced)
      EXPECT_TRUE(waitFor([&] { return interface.cycles >= 5 && microphone.cycles >= 5; }));
    else
      world->runCycles(20);
    unwatch(interface);
    unwatch(microphone);
    for (const Watch* w : {&interface, &microphone}) {
      EXPECT_GT(w->cycles, 0);
      EXPECT_EQ(w->flushed, w->cycles) << (w == &interface ? "the interface" : "the microphone");
    }
    EXPECT_EQ(timesOne(kDenormal), kDenormal) << "the test's thread keeps its own mode";
  }
}

TEST_F(CycleThreadTest, PacedTheInterfaceAndTheMicrophoneRunAtRealTimePriority) {
  if (!realTimeAllowed()) GTEST_SKIP() << "this system grants no real-time scheduling to the process";
  install("calibration-51.json", World::Options{});
  Watch interface, microphone;
  watch(interface, id("iface"));
  watch(microphone, id("mic-usb"));
  EXPECT_TRUE(waitFor([&] { return interface.cycles >= 1 && microphone.cycles >= 1; }));
  unwatch(interface);
  unwatch(microphone);
  EXPECT_EQ(interface.policy, SCHED_FIFO);
  EXPECT_EQ(microphone.policy, SCHED_FIFO);
}

}  // namespace
}  // namespace ambio::platform::hw::test
