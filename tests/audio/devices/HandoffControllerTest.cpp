/*
 * Checks that a HandoffController follows the hardware: which devices it lists, which is the
 * default output, and when it signals a change. Each test changes the virtual hardware behind the
 * controller's back, then runs the Qt event loop, because the notifications are posted and arrive
 * only there. Spies are connected before the change so that no signal is missed.
 */
#include <QSignalSpy>
#include <QTest>

#include "VirtualRig.h"
#include "audio/devices/HAL.h"
#include "audio/devices/HandoffController.h"
#include "support/EventLoop.h"

using namespace ambio;
using namespace ambio::test;

namespace {

std::vector<QString> uids(const std::vector<AudioDevice>& devices) {
  std::vector<QString> out;
  for (const auto& d : devices) out.push_back(d.uid);
  return out;
}

// Writes the property straight to the hardware interface, so the controller can learn of the
// change only through its listener.
hw::Status setDefaultOutput(hw::ObjectID device) {
  return hw::setPropertyData(hw::kSystemObject, HAL::address(hw::kPropDefaultOutputDevice), 0, nullptr,
                             sizeof device, &device);
}

class HandoffControllerTest : public VirtualRigTest {
 protected:
  // One device for each case of the lists: outputs only, inputs only, no channels at all, and the
  // default output.
  void SetUp() override {
    auto mic = outputDevice("mic", {});
    mic.input.streams = {1};
    install({outputDevice("iface", {8}), mic, outputDevice("silent", {}), outputDevice("builtin", {2})},
            "builtin");
  }
};

}  // namespace

TEST_F(HandoffControllerTest, ListsDevicesWithChannelsAndTheDefaultOutput) {
  HandoffController controller;
  // The device without channels is in neither list; the one with only an input is missing from the
  // output list alone.
  EXPECT_EQ(uids(controller.devices()), (std::vector<QString>{"iface", "mic", "builtin"}));
  EXPECT_EQ(uids(controller.outputDevices()), (std::vector<QString>{"iface", "builtin"}));
  EXPECT_EQ(controller.defaultOutput(), id("builtin"));
}

TEST_F(HandoffControllerTest, DefaultOutputChangeLeavesTheListAlone) {
  HandoffController controller;
  QSignalSpy devices(&controller, &HandoffController::devicesChanged);
  QSignalSpy output(&controller, &HandoffController::defaultOutputChanged);
  ASSERT_EQ(setDefaultOutput(id("iface")), hw::kNoError);
  // The wait succeeds only for a signal emitted while it runs, so the change must be delivered
  // through the event loop and not inside the setter.
  ASSERT_TRUE(output.wait(2000));
  EXPECT_EQ(controller.defaultOutput(), id("iface"));
  EXPECT_EQ(devices.count(), 0);
}

TEST_F(HandoffControllerTest, UnpluggingRepublishesBoth) {
  HandoffController controller;
  QSignalSpy devices(&controller, &HandoffController::devicesChanged);
  QSignalSpy output(&controller, &HandoffController::defaultOutputChanged);
  world->vanishDevice("iface");
  ASSERT_TRUE(devices.wait(2000));
  EXPECT_EQ(uids(controller.devices()), (std::vector<QString>{"mic", "builtin"}));
  EXPECT_GE(output.count(), 1);
  // A manual refresh publishes both again, even unchanged.
  const int before = devices.count();
  // Publishes before it returns: the count is checked next without running the event loop.
  controller.refreshDevices();
  EXPECT_EQ(devices.count(), before + 1);
}

TEST_F(HandoffControllerTest, ListenersOutliveTheControllerHarmlessly) {
  auto controller = std::make_unique<HandoffController>();
  controller.reset();
  ASSERT_EQ(setDefaultOutput(id("iface")), hw::kNoError);
  // A listener of the test's own, posted with the gone controller's handlers.
  int heard = 0;
  HAL::listen(hw::kSystemObject, HAL::address(hw::kPropDevices), [&heard] { ++heard; });
  world->vanishDevice("mic");
  // The count of 1 proves that the posted handlers really ran after the controller was destroyed;
  // without it the test could pass with nothing delivered.
  ASSERT_TRUE(settle());  // the handlers run and find nothing to do
  EXPECT_EQ(heard, 1);
  // A new controller reads the current state when it is built and needs no notification to know
  // the default output set earlier.
  HandoffController fresh;
  EXPECT_EQ(fresh.defaultOutput(), id("iface"));
}
