/*
 * Checks how addresses of the system's privacy settings are opened. Two of them lead to a pane of
 * the application's own, whose switch sets the capture permission of the virtual hardware; openURL
 * hands valid addresses to an opener that a test can replace.
 */
#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/desktop/CapturePermissionPane.h"
#include "platform/desktop/Workspace.h"
#include "support/VirtualHardwareTest.h"

using namespace ambio::platform;
using hw::CapturePermission;

namespace {

class WorkspaceTest : public hw::test::HardwareTest {
 protected:
  // The pane outlives the test that opened it, so it is deleted here, before the base class tears
  // down the hardware its switch acts on.
  void TearDown() override {
    delete CapturePermissionPane::shown();
    HardwareTest::TearDown();
  }
};

const QUrl captureAddress(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture"));
const QUrl privacyAddress(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy"));

}  // namespace

TEST_F(WorkspaceTest, PrivacyAddressesAreThePanesWeStandInFor) {
  EXPECT_TRUE(Workspace::isPrivacyPane(captureAddress));
  EXPECT_TRUE(Workspace::isPrivacyPane(privacyAddress));
  // Privacy_Microphone begins with the accepted Privacy, so a prefix match would fail here; the
  // last address carries an accepted query under another scheme.
  for (const char* other : {"x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
                            "x-apple.systempreferences:com.apple.preference.sound",
                            "https://example.invalid/?Privacy_AudioCapture"})
    EXPECT_FALSE(Workspace::isPrivacyPane(QUrl(QString::fromLatin1(other)))) << other;
  EXPECT_FALSE(Workspace::openWithDesktop(QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.sound"))))
      << "a settings pane we do not have does not open";
}

TEST_F(WorkspaceTest, CapturePaneSwitchesThePermissionOfTheVirtualHardware) {
  install("basic.json");
  world->setCapturePermission(CapturePermission::pending);
  ASSERT_TRUE(Workspace::openURL(captureAddress));
  CapturePermissionPane* pane = CapturePermissionPane::shown();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isVisible());
  EXPECT_FALSE(pane->permissionSwitch()->isChecked()) << "undecided reads as off";

  QTest::mouseClick(pane->permissionSwitch(), Qt::LeftButton);
  EXPECT_EQ(world->capturePermission(), CapturePermission::granted);
  QTest::mouseClick(pane->permissionSwitch(), Qt::LeftButton);
  EXPECT_EQ(world->capturePermission(), CapturePermission::denied);

  // The permission changes while the switch still shows off, so a checked switch after reopening
  // proves that the pane read the hardware again.
  world->setCapturePermission(CapturePermission::granted);
  ASSERT_TRUE(Workspace::openURL(privacyAddress));
  EXPECT_EQ(CapturePermissionPane::shown(), pane) << "one pane, raised again and read again";
  EXPECT_TRUE(pane->permissionSwitch()->isChecked());
}

TEST_F(WorkspaceTest, AReplacedOpenerSeesEveryValidAddress) {
  std::vector<QUrl> seen;
  const auto previous = Workspace::setOpener([&](const QUrl& url) {
    seen.push_back(url);
    // openURL passes this result on, so the first call below is false although the opener was
    // reached.
    return false;
  });
  EXPECT_FALSE(Workspace::openURL(captureAddress));
  EXPECT_FALSE(Workspace::openURL(QUrl()));
  EXPECT_EQ(seen, std::vector<QUrl>{captureAddress}) << "an invalid address reaches no opener";
  // The replaced opener refers to the local seen, so it must not stay in place after the test.
  Workspace::setOpener(previous);
}
