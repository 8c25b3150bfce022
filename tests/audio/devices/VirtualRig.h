/*
 * Builds rigs from short descriptions and gives each test its own world, with shortcuts to look
 * up, load and break its devices. A test calls install before the other helpers, which use the
 * world it creates; TearDown then clears the state shared by the whole process.
 */
#pragma once
// A fresh virtual hardware per test, built from devices described in the test itself and made
// current (manual: no device threads).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"

namespace ambio::test {

namespace hw = platform::hw;

using Names = std::vector<std::optional<std::string>>;

// Each entry of streams is one stream's channel count, so {2, 6} makes eight outputs; an empty
// list makes none.
inline hw::Rig::Device outputDevice(const std::string& uid, std::vector<int> streams, Names names = {}) {
  hw::Rig::Device d;
  d.uid = uid;
  d.name = uid + " name";
  d.output.streams = std::move(streams);
  d.output.channelNames = std::move(names);
  return d;
}

inline Names numbered(int count, const std::string& prefix) {
  Names names;
  for (int i = 1; i <= count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

class VirtualRigTest : public ::testing::Test {
 protected:
  void install(std::vector<hw::Rig::Device> devices, const std::string& defaultOutput = {}) {
    hw::Rig rig;
    rig.name = "test";
    rig.devices = std::move(devices);
    rig.defaultOutput = defaultOutput;
    hw::World::Options options;
    options.manual = true;
    world = hw::World::install(std::move(rig), options);
  }
  // The current world and the clock are global, so both are reset to keep this test's devices and
  // time out of the next.
  void TearDown() override {
    world.reset();
    hw::World::setCurrent(nullptr);
    platform::Clock::reset();
  }
  hw::ObjectID id(const std::string& uid) const { return world->deviceID(uid); }
  AudioDevice load(const std::string& uid) const { return AudioDevice::load(id(uid)); }
  // The fault makes one kind of call, "get" or "size", fail for one selector.
  void failReads(const std::string& uid, std::uint32_t selector, const std::string& call = "get") {
    hw::Rig::Fault fault;
    fault.kind = hw::Rig::FaultKind::status;
    fault.device = uid;
    fault.call = call;
    fault.selector = selector;
    world->addFault(fault);
  }

  // Null until install runs.
  std::shared_ptr<hw::World> world;
};

}  // namespace ambio::test
