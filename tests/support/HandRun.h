#pragma once
// A hand-run virtual hardware moved one step at a time on a manual Clock: a step runs the
// devices' cycles for a span of host time, then lets the event loop settle, waiting for any
// computation on the thread pool (an analysis, a resampling) to hand its result back. Simulated
// time thus stands still while the machine computes, and a run takes the same simulated course,
// sample for sample, on an idle machine and on a loaded one.
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <utility>

#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "support/EventLoop.h"

namespace ambio::test {

// Installs `rig` as the current world, run by hand, and stops the Clock: time moves only when
// the test runs the devices' cycles.
inline std::shared_ptr<platform::hw::World> installByHand(platform::hw::Rig rig) {
  platform::Clock::setManual(true);
  platform::hw::World::Options options;
  options.manual = true;
  return platform::hw::World::install(std::move(rig), options);
}

// `until`: settling also ends once it holds (the caller's own condition, met between turns).
inline void step(platform::hw::World& world, platform::Clock::HostNs span, const std::function<bool()>& until = {}) {
  world.runFor(span);
  settle(10'000, until);
}

// Steps the hardware `span` at a time until `done` holds; false once `realSeconds` of real time
// have gone by without it, however much room time that was. `act` plays the user before each step.
inline bool stepUntil(platform::hw::World& world, const std::function<bool()>& done, double realSeconds,
                      platform::Clock::HostNs span, const std::function<void()>& act = {}) {
  QElapsedTimer real;
  real.start();
  while (!done()) {
    if (real.elapsed() > realSeconds * 1000) return false;
    if (act) act();
    step(world, span, done);
  }
  return true;
}

}  // namespace ambio::test
