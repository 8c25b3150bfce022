/*
 * Drives the setup checklist sheet on virtual hardware and checks what its five rows and its
 * counter show. A test first sets the world up (permission, configuration, login item state), then
 * opens the sheet, clicks a row's action, and compares the row with the device, store or service
 * behind it. Capture state needs an extra push: the virtual devices have to run and the status has
 * to be published before the fourth row can change. The last test goes through the main window
 * instead, which creates and deletes the sheet itself.
 */
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/devices/HAL.h"
#include "platform/desktop/Workspace.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/MainView.h"
#include "shell/sheets/SetupView.h"
#include "shell/kit/ToggleSwitch.h"
#include "shell/sheets/PanelFixture.h"

using namespace ambio;
using namespace ambio::test;
using SetupChecklist::Action;
using Kind = OutputEngine::CaptureState::Kind;

namespace {

class SetupViewTest : public PanelTest {
 protected:
  // `total` sets only what the counter counts against; the sheet has five rows whatever its value.
  // Settling lets queued changes arrive before the first check.
  std::unique_ptr<SetupView> open(bool extraSteps = false, int total = 5) {
    auto view = std::make_unique<SetupView>(shared(), extraSteps, total);
    view->show();
    settle();
    return view;
  }
  // Publishes what the capture queue has done by now.
  void publishCapture() {
    // The empty call is a barrier: once it returns, work queued earlier on the capture queue has
    // run, so the tick publishes its outcome and not a state from before it.
    audio->output().captureQueue().sync([] {});
    audio->statusTick();
  }
  // Device cycles for `seconds`, so that the capture watchdog sees the tap deliver.
  void runSeconds(double seconds) {
    // Twenty steps of 50 ms make a second, so 2 seconds are 40 steps. The product is truncated:
    // anything under 0.05 runs no step at all.
    for (int step = 0; step < static_cast<int>(seconds * 20); ++step) {
      world->runFor(platform::Clock::fromMilliseconds(50));
      publishCapture();
    }
    settle();
  }
  // A failed ASSERT leaves this helper alone; the calling test carries on with its next line. The
  // visibility check ties the click to an action the row is offering at that moment.
  static void click(SetupView& view, int row, Action action) {
    auto* control = qobject_cast<QAbstractButton*>(view.row(row)->action(action));
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible()) << "row " << row;
    QTest::mouseClick(control, Qt::LeftButton);
  }
  static std::vector<bool> done(const SetupView& view) {
    std::vector<bool> d;
    // Rows are indexed from 0, while the number shown on a row starts at 1: row(3) is step 4.
    for (int i = 0; i < 5; ++i) d.push_back(view.row(i)->done());
    return d;
  }
};

}  // namespace

TEST_F(SetupViewTest, FirstLaunchShowsNothingDone) {
  auto view = open();
  EXPECT_EQ(done(*view), std::vector<bool>(5, false));
  EXPECT_EQ(view->counter()->text(), QStringLiteral("0 de 5 listos"));
  EXPECT_EQ(view->counter()->palette().color(QPalette::WindowText), Theme::dim);
  // Without a configuration the steps that depend on an interface offer nothing to press, not even
  // the button that activates system audio.
  EXPECT_TRUE(view->row(1)->shownActions().empty());
  EXPECT_TRUE(view->row(2)->shownActions().empty());
  EXPECT_TRUE(view->row(3)->shownActions().empty());
  EXPECT_EQ(view->row(3)->detail(), QStringLiteral("Desactivado: las apps suenan directas por la interfaz, sin "
                                                   "calibración ni volumen general."));
  EXPECT_EQ(view->width(), SetupView::sheetWidth);
}

TEST_F(SetupViewTest, ShowingRefreshesTheLoginItemAndTheDeviceList) {
  auto view = std::make_unique<SetupView>(shared(), false, 5);
  loginService->current = platform::LoginItemService::Status::enabled;  // changed behind its back
  // The spy is made after the view, so a device refresh during construction is not counted and the
  // single signal expected comes from show().
  QSignalSpy listed(&devices, &HandoffController::devicesChanged);
  EXPECT_FALSE(view->row(4)->done());
  view->show();
  // No settle() comes between show() and this check: the refresh has to be finished when show()
  // returns.
  EXPECT_TRUE(view->row(4)->done());
  EXPECT_EQ(listed.count(), 1);
}

TEST_F(SetupViewTest, ApplyingTheLayoutWritesItAndTheStepTurnsDone) {
  configure(fiveOne(QStringLiteral("other-8")));
  auto view = open();
  EXPECT_TRUE(view->row(0)->done());
  EXPECT_EQ(view->row(0)->detail(), QStringLiteral("Other 8 · 5.1"));
  EXPECT_FALSE(view->row(1)->done());
  EXPECT_EQ(view->row(1)->shownActions(), std::vector{Action::applyLayout});
  click(*view, 1, Action::applyLayout);
  // The labels are read back from the device, so the check covers the write itself and not just
  // the row's opinion of it.
  const auto labels = HAL::outputLayoutLabels(id("other-8"));
  // Guards the slice below, which would run past the end with fewer than six labels. A device with
  // more outputs passes, as only the first six are compared.
  ASSERT_GE(labels.size(), 6u);
  EXPECT_EQ(std::vector(labels.begin(), labels.begin() + 6), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(view->row(1)->done()) << "the list was read again after the write";
  EXPECT_TRUE(view->row(1)->shownActions().empty());
}

TEST_F(SetupViewTest, OneUnassignedSpeakerKeepsTheLayoutStepOpen) {
  SpeakerConfig config = fiveOne();
  // Channel 0 means no output. The same configuration with all speakers placed has this step done
  // on opening, as EverythingDoneTurnsTheCounterGreen shows, so this one speaker is what holds it
  // open.
  config.settings[Speaker::Ls].channel = 0;
  configure(config);
  auto view = open();
  EXPECT_FALSE(view->row(1)->done());
  EXPECT_EQ(view->row(1)->shownActions(), std::vector{Action::applyLayout});
}

TEST_F(SetupViewTest, UsingTheInterfaceAsSystemOutput) {
  configure(fiveOne());
  auto view = open();
  EXPECT_FALSE(view->row(2)->done());
  click(*view, 2, Action::useAsSystemOutput);
  EXPECT_EQ(devices.defaultOutput(), id("studio-6"));
  EXPECT_TRUE(view->row(2)->done());
  EXPECT_TRUE(view->row(2)->shownActions().empty());
}

TEST_F(SetupViewTest, UnpluggedInterfaceOffersNoButtons) {
  // No device has this UID. The first step asks only for a stored configuration, so it stays done,
  // with a generic word where the device's name would be; the steps that act on the device lose
  // their buttons.
  configure(fiveOne(QStringLiteral("gone")));
  auto view = open();
  EXPECT_TRUE(view->row(0)->done());
  EXPECT_EQ(view->row(0)->detail(), QStringLiteral("Interfaz · 5.1"));
  EXPECT_TRUE(view->row(1)->shownActions().empty());
  EXPECT_TRUE(view->row(2)->shownActions().empty());
}

TEST_F(SetupViewTest, ActivatingSystemAudioStoresTheFlag) {
  world->setCapturePermission(hw::CapturePermission::denied);
  configure(fiveOne(QStringLiteral("studio-6"), false));
  auto view = open();
  EXPECT_EQ(view->row(3)->shownActions(), std::vector{Action::activate}) << "never the privacy buttons";
  click(*view, 3, Action::activate);
  ASSERT_TRUE(store.config());
  EXPECT_TRUE(store.config()->processSystemAudio);
  // A second store built on the same defaults sees only what was persisted, so a flag changed just
  // in memory would fail here.
  EXPECT_TRUE(SpeakerStore(defaults).config()->processSystemAudio) << "saved";
}

TEST_F(SetupViewTest, FailedCaptureShowsItsMessageAndRecoversWithRetry) {
  world->setCapturePermission(hw::CapturePermission::denied);
  configure(fiveOne());
  // Publishing comes before open() so that the sheet finds the failure already in the stats; the
  // assertion below confirms that starting point.
  publishCapture();
  auto view = open();
  ASSERT_EQ(audio->stats().capture.kind(), Kind::failed);
  EXPECT_EQ(view->row(3)->detail(), QString::fromStdString(audio->stats().capture.message()));
  EXPECT_EQ(view->row(3)->shownActions(), (std::vector{Action::openPrivacy, Action::retry}));

  world->setCapturePermission(hw::CapturePermission::granted);
  click(*view, 3, Action::retry);
  publishCapture();
  // No device cycles run after the retry, so the check asks only that the failure is gone, not
  // that the step is done.
  EXPECT_NE(audio->stats().capture.kind(), Kind::failed) << "a fresh start with capture";
  EXPECT_TRUE(view->row(3)->shownActions().empty());
}

TEST_F(SetupViewTest, OpenPrivacyFallsBackToThePrivacyPane) {
  std::vector<QString> opened;
  bool answer = false;
  const auto previous = platform::Workspace::setOpener([&](const QUrl& url) {
    // Returning false reports that the URL could not be opened, which makes openPrivacy() go on to
    // its second address; returning true stops it at the first.
    opened.push_back(url.toString());
    return answer;
  });
  SetupView::openPrivacy();
  EXPECT_EQ(opened, (std::vector<QString>{
                        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture"),
                        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy")}));
  opened.clear();
  answer = true;
  SetupView::openPrivacy();
  EXPECT_EQ(opened.size(), 1u) << "the capture pane opened: no fallback";
  // The opener holds references to this test's locals, so it must be replaced before they go out
  // of scope.
  platform::Workspace::setOpener(previous);
}

TEST_F(SetupViewTest, ThePrivacyButtonOpensTheCapturePane) {
  world->setCapturePermission(hw::CapturePermission::denied);
  configure(fiveOne());
  publishCapture();
  auto view = open();
  std::vector<QUrl> opened;
  const auto previous = platform::Workspace::setOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  click(*view, 3, Action::openPrivacy);
  // Restored ahead of the ASSERT, which returns from the test on failure and would otherwise leave
  // an opener that refers to a destroyed vector.
  platform::Workspace::setOpener(previous);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].query(), QStringLiteral("Privacy_AudioCapture"));
}

TEST_F(SetupViewTest, LoginSwitchAndItsError) {
  auto view = open();
  auto* toggle = qobject_cast<ToggleSwitch*>(view->row(4)->action(Action::loginSwitch));
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(loginService->registers, 1);
  EXPECT_TRUE(view->row(4)->done());
  EXPECT_TRUE(toggle->isChecked());

  // The click asks for the switch to go off, the service refuses, and the switch must return to on
  // while the row explains why.
  loginService->failUnregister = QStringLiteral("sin permiso");
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(view->row(4)->detail(), QStringLiteral("No se pudo cambiar el inicio automático: sin permiso"));
  EXPECT_TRUE(toggle->isChecked()) << "the switch follows the login item, still enabled";

  // The switch is still on after the refusal, so this click is a second attempt to turn it off;
  // its success also replaces the error text.
  loginService->failUnregister.reset();
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(view->row(4)->detail(), QStringLiteral("Tessaro Ambio arranca con el Mac y queda en la barra de menús."));
}

TEST_F(SetupViewTest, ExtraStepsNumberTheLoginStepSevenAndTheCounterUsesTotal) {
  auto view = open(true, 7);
  EXPECT_EQ(view->row(3)->number(), 4);
  // The login step is still the fifth row; its number jumps from 5 to 7 to leave 5 and 6 to the
  // extra steps.
  EXPECT_EQ(view->row(4)->number(), 7);
  EXPECT_EQ(view->counter()->text(), QStringLiteral("0 de 7 listos"));
}

TEST_F(SetupViewTest, EverythingDoneTurnsTheCounterGreen) {
  configure(fiveOne());
  loginService->current = platform::LoginItemService::Status::enabled;
  auto view = open();
  click(*view, 2, Action::useAsSystemOutput);
  // The capture step turns done only after audio has flowed, so the devices run for a while before
  // the rows are read.
  runSeconds(2);
  EXPECT_EQ(done(*view), std::vector<bool>(5, true)) << view->row(3)->detail().toStdString();
  EXPECT_EQ(view->counter()->text(), QStringLiteral("5 de 5 listos"));
  EXPECT_EQ(view->counter()->palette().color(QPalette::WindowText), Theme::ok);

  // Four of five done against a total of four: the counter is green at equality only.
  auto four = open(false, 4);
  loginService->current = platform::LoginItemService::Status::notRegistered;
  // One refresh reaches both open sheets. Each loses its login step and has four done, which
  // completes the total of 4 and leaves the other at 4 of 5, dim again.
  login.refresh();
  EXPECT_EQ(four->counter()->text(), QStringLiteral("4 de 4 listos"));
  EXPECT_EQ(four->counter()->palette().color(QPalette::WindowText), Theme::ok);
  EXPECT_EQ(view->counter()->palette().color(QPalette::WindowText), Theme::dim);
}

TEST_F(SetupViewTest, ReturnClosesTheSheetAndPressesNoStepButton) {
  configure(fiveOne(QStringLiteral("studio-6"), false));
  auto view = open();
  auto* activate = view->row(3)->action(Action::activate);
  activate->setFocus();
  // The key goes to the focused step button itself, the case where Return could press it. The flag
  // still being off at the end proves that it did not.
  QTest::keyClick(activate, Qt::Key_Return);
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(view->result(), QDialog::Accepted);
  EXPECT_FALSE(store.config()->processSystemAudio);
}

TEST_F(SetupViewTest, CloseButtonIsTheProminentAccentButton) {
  auto view = open();
  ProButton* close = view->closeButton();
  EXPECT_EQ(close->text(), QStringLiteral("Cerrar"));
  EXPECT_TRUE(close->buttonStyle().prominent);
  EXPECT_EQ(close->buttonStyle().tint, Theme::accent);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(view->isVisible());
}

TEST_F(SetupViewTest, TheMainWindowPresentsTheChecklistAsAWindowModalSheet) {
  MainView main(shared());
  main.show();
  main.setShowSetup(true);
  auto* sheet = main.findChild<SetupView*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet->counter()->text(), QStringLiteral("0 de 5 listos"));
  QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(main.showSetup()) << "closing clears the request";
  settle();
  // An object given to deleteLater() lives until its DeferredDelete event is delivered, which
  // running the loop by hand outside exec() does not guarantee. Sending those events explicitly
  // lets the next line see the closed sheet gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main.findChild<SetupView*>(), nullptr);
  main.setShowSetup(true);
  EXPECT_NE(main.findChild<SetupView*>(), nullptr) << "shown again from the header's button";
}
