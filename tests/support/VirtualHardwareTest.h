#pragma once
// A fresh virtual hardware per test, built from a rig in tests/rigs and made current; manual
// by default, with the Clock frozen, so the test runs the cycles and moves time itself
// (world->runFor, runUntil, runCycles). Installing again resets it; tear-down drops it and
// restores the real clock. Any test folder may derive its fixture from HardwareTest.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/hardware/AudioHardware.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"

namespace ambio::platform::hw::test {

inline std::string rigPath(const std::string& name) { return std::string(AMBIO_TEST_DATA_DIR) + "/rigs/" + name; }

class HardwareTest : public ::testing::Test {
 protected:
  std::shared_ptr<World> install(const std::string& rig, World::Options options = manualOptions()) {
    Clock::setManual(options.manual);
    world = World::install(rigPath(rig), std::move(options));
    return world;
  }
  static World::Options manualOptions() {
    World::Options o;
    o.manual = true;
    return o;
  }
  void TearDown() override {
    world.reset();
    World::setCurrent(nullptr);
    Clock::reset();
  }

  static PropertyAddress address(std::uint32_t selector, std::uint32_t scope = kScopeGlobal,
                                 std::uint32_t element = kElementMain) {
    return {selector, scope, element};
  }
  static std::optional<std::string> readString(ObjectID object, PropertyAddress a) {
    StringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    if (getPropertyData(object, a, 0, nullptr, size, &ref) != kNoError || !ref) return std::nullopt;
    return *ref;
  }
  template <typename T>
  static std::optional<T> read(ObjectID object, PropertyAddress a) {
    T value{};
    std::uint32_t size = sizeof value;
    if (getPropertyData(object, a, 0, nullptr, size, &value) != kNoError) return std::nullopt;
    return value;
  }
  ObjectID id(const std::string& uid) const { return world->deviceID(uid); }

  std::shared_ptr<World> world;
};

}  // namespace ambio::platform::hw::test
