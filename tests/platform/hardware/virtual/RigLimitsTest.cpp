// Rigs the machine cannot hold are refused when read, and a rig too heavy for the machine to
// keep up with still lets the virtual hardware stop.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"

namespace ambio::platform::hw {
namespace {

// `count` devices of `outputs` outputs and `inputs` inputs each.
std::string rigOf(int count, int outputs, int inputs = 0, const char* extra = "") {
  QString devices;
  for (int i = 0; i < count; ++i) {
    if (i > 0) devices += ",";
    devices += QString(R"({"uid": "d%1", "output": {"streams": [%2]}%3%4})")
                   .arg(i)
                   .arg(outputs)
                   .arg(inputs > 0 ? QString(R"(, "input": {"streams": [%1]})").arg(inputs) : QString())
                   .arg(extra);
  }
  return QString(R"({"devices": [%1]})").arg(devices).toStdString();
}

std::string refusal(const std::string& json) {
  try {
    Rig::fromJson(json);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(read)";
}

TEST(RigLimits, RigsBeyondWhatTheMachineCanHoldAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::string json;
    std::string refusal;  // empty: the rig reads
  };
  const std::vector<Case> cases = {
      {"200 interfaces of 256 outputs", rigOf(200, 256), "rig: 200 devices; a rig has at most 32"},
      {"33 devices", rigOf(33, 2), "rig: 33 devices; a rig has at most 32"},
      {"32 devices", rigOf(32, 2), ""},
      {"two interfaces of 256 outputs and an input", rigOf(2, 256, 1),
       "rig: 514 channels in all; a rig's devices have at most 512, inputs and outputs together"},
      {"two interfaces of 256 outputs", rigOf(2, 256), ""},
      {"a 2 MHz interface", rigOf(1, 2, 0, R"(, "sampleRate": 2000000)"),
       "rig: the sample rate 2e+06 must lie between 1000 and 1000000 Hz"},
      {"a cycle of 16384 frames", rigOf(1, 2, 0, R"(, "bufferFrames": 16384)"),
       "rig: bufferFrames must lie between 16 and 8192"},
      {"257 outputs", rigOf(1, 257), "rig: a stream has 1 to 256 channels"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(refusal(test.json), test.refusal.empty() ? "(read)" : test.refusal);
  }
}

// A 1 MHz interface of 256 outputs with cycles of 8192 frames whose I/O block takes twice a
// cycle's time: the device never catches up with its clock. Stopping it must not wait for that.
TEST(RigLimits, ARigThatCannotKeepUpStillStops) {
  Clock::reset();
  auto world = std::make_shared<World>(
      Rig::fromJson(rigOf(1, 256, 0, R"(, "sampleRate": 1000000, "availableRates": [1000000], "bufferFrames": 8192)")),
      World::Options{});
  const ObjectID device = world->deviceID("d0");
  const auto cycleTime = std::chrono::microseconds(8192);
  std::atomic<int> cycles{0};
  IOProcID proc = 0;
  ASSERT_EQ(world->createIOProc(
                device,
                [&](const TimeStamp&, const BufferList*, const TimeStamp&, BufferList*, const TimeStamp&) {
                  const auto until = std::chrono::steady_clock::now() + 2 * cycleTime;
                  while (std::chrono::steady_clock::now() < until) {
                  }
                  ++cycles;
                },
                proc),
            kNoError);
  ASSERT_EQ(world->startDevice(device, proc), kNoError);
  const auto start = std::chrono::steady_clock::now();
  while (cycles < 5 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) std::this_thread::yield();
  ASSERT_GE(cycles, 5) << "the device never ran";

  // Stopping ends the cycle under way: a stop that waited for the device to catch up would run
  // cycle after cycle, well over a hundred before the device gives up a second's backlog, or never
  // return. A few cycles may start while the stopping thread waits for a processor on a loaded
  // machine; the wait below only keeps a hang from holding the run, it is not a time limit.
  std::atomic<int> cyclesBeforeStop{0};
  auto stopped = std::async(std::launch::async, [&] {
    cyclesBeforeStop = cycles.load();
    world.reset();
  });
  if (stopped.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the virtual hardware did not stop";
    std::fflush(stdout);
    std::_Exit(1);  // its pacer would hold this process forever
  }
  EXPECT_LE(cycles - cyclesBeforeStop, 10) << "cycles ran after the stop was asked";
}

}  // namespace
}  // namespace ambio::platform::hw
