#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/time/Clock.h"
#include "platform/time/ClockTimer.h"
#include "shell/console/ChannelStripView.h"
#include "shell/console/CollapsedRoomTab.h"
#include "shell/kit/VFader.h"
#include "shell/EmptySetup.h"
#include "shell/MainView.h"
#include "shell/UiTest.h"

using namespace ambio;
using platform::Clock;
using platform::UserDefaults;

namespace {

// A store and the view on in-memory user defaults, as a fresh installation.
struct MainViewFixture : ::testing::Test {
  UserDefaults defaults;
  UserDefaults* previous = nullptr;
  std::unique_ptr<SpeakerStore> store;

  void SetUp() override {
    previous = UserDefaults::setStandard(&defaults);
    store = std::make_unique<SpeakerStore>(defaults);
  }
  void TearDown() override {
    store.reset();
    UserDefaults::setStandard(previous);
    Clock::reset();
  }
  std::unique_ptr<MainView> makeView() {
    return std::make_unique<MainView>(SharedObjects{nullptr, store.get(), nullptr, nullptr});
  }
  void configure(SpeakerLayout layout) {
    SpeakerConfig config;
    config.deviceUID = QStringLiteral("virtual-12ch");
    config.layout = layout;
    ASSERT_TRUE(store->setConfig(config));
  }
  static std::vector<QString> raw(const std::vector<Speaker>& speakers) {
    std::vector<QString> out;
    for (Speaker s : speakers) out.push_back(s.rawValue());
    return out;
  }
};

}  // namespace

TEST_F(MainViewFixture, WorkAreaFollowsTheConfiguration) {
  auto view = makeView();
  EXPECT_FALSE(view->showsConsole());
  configure(SpeakerLayout::stereo);
  EXPECT_TRUE(view->showsConsole());
  EXPECT_EQ(raw(view->stripSpeakers()), (std::vector<QString>{"L", "R"}));
  configure(SpeakerLayout::s714);
  EXPECT_EQ(raw(view->stripSpeakers()),
            (std::vector<QString>{"L", "R", "C", "LFE", "Ls", "Rs", "Lrs", "Rrs", "Ltf", "Rtf",
                                  "Ltr", "Rtr"}));
  store->setConfig(std::nullopt);
  EXPECT_FALSE(view->showsConsole());
}

TEST_F(MainViewFixture, EmptySetupSaysWhatToDo) {
  EXPECT_EQ(EmptySetup::titleText,
            QStringLiteral("Elige tu interfaz de audio en la barra superior"));
  EXPECT_EQ(EmptySetup::bodyText(),
            QStringLiteral("Tessaro Ambio propondrá la asignación de altavoces; podrás "
                           "comprobarla con el ruido de prueba."));
}

TEST_F(MainViewFixture, FoldingTheRoomIsAnimatedStoredAndSurvivesARestart) {
  configure(SpeakerLayout::s51);
  auto view = makeView();
  view->resize(1280, 720);
  EXPECT_EQ(view->collapsedTab(), nullptr);
  Clock::setScale(20);  // the 0.22 s animation runs in about 11 ms
  view->toggleRoom();
  EXPECT_TRUE(view->roomAnimating());
  EXPECT_TRUE(defaults.boolValue(MainView::roomCollapsedKey).value_or(false));
  ASSERT_NE(view->collapsedTab(), nullptr);
  EXPECT_EQ(view->collapsedTab()->layoutText(), QStringLiteral("5.1"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->roomAnimating(); }, 2000));

  auto relaunched = makeView();
  ASSERT_NE(relaunched->collapsedTab(), nullptr);
  QTest::mouseClick(relaunched->collapsedTab()->button(), Qt::LeftButton);
  EXPECT_FALSE(defaults.boolValue(MainView::roomCollapsedKey).value_or(true));
}

TEST_F(MainViewFixture, ControlZeroFoldsOnlyWhileAConfigurationExists) {
  auto view = makeView();
  view->resize(1280, 720);
  view->show();
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_FALSE(defaults.contains(MainView::roomCollapsedKey));

  configure(SpeakerLayout::s71);
  QTest::keyClick(view.get(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(defaults.boolValue(MainView::roomCollapsedKey).value_or(false));
}

TEST_F(MainViewFixture, ChecklistOpensOneSecondAfterTheVeryFirstShowOnly) {
  Clock::setScale(50);  // one second of host time in 20 ms
  auto first = makeView();
  QSignalSpy opened(first.get(), &MainView::showSetupChanged);
  first->show();
  EXPECT_TRUE(defaults.boolValue(MainView::setupShownKey).value_or(false));  // written at once
  EXPECT_FALSE(first->showSetup());
  EXPECT_TRUE(QTest::qWaitFor([&] { return first->showSetup(); }, 2000));
  EXPECT_EQ(opened.count(), 1);

  first->setShowSetup(false);  // closed at once
  first->hide();
  first->show();  // shown again
  auto later = makeView();  // a later launch
  later->show();
  // A timer of the test's own, due after a checklist timer armed by these shows would be: once
  // it has fired, such a timer would have fired too.
  bool passed = false;
  platform::ClockTimer::singleShot(Clock::fromSeconds(2 * MainView::checklistDelaySeconds), first.get(),
                                   [&passed] { passed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return passed; }, 5000));
  EXPECT_FALSE(first->showSetup());
  EXPECT_FALSE(later->showSetup());
}

namespace {

// A mouse wheel turned over `target` as the desktop delivers it: to the widget under the
// pointer, then up through its parents until one takes it.
bool turnWheel(QWidget* target, QPoint angle) {
  QPointF pos = QRectF(target->rect()).center();
  for (QWidget* w = target; w; w = w->parentWidget()) {
    QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
    if (event.isAccepted()) return true;
    if (w->isWindow()) break;
    pos = w->mapToParent(pos);
  }
  return false;
}

}  // namespace

// Twelve strips do not fit a 1280-px window: a vertical wheel over them scrolls the row
// sideways (down to the right, up to the left), and a horizontal one scrolls as it always did.
TEST_F(MainViewFixture, TheWheelOverTheStripsScrollsTheRowSideways) {
  configure(SpeakerLayout::s714);
  auto view = makeView();
  view->resize(1280, 720);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  auto* scroll = view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  QWidget* fader = view->strips()[3]->trimFader();
  const int firstX = view->strips()[0]->mapTo(view.get(), QPoint()).x();

  struct Case {
    const char* what;
    QPoint angle;
    int direction;  // of the scroll value
  } cases[] = {
      {"wheel down", {0, -120}, +1},
      {"wheel up", {0, 120}, -1},
      {"horizontal wheel right", {-120, 0}, +1},
      {"horizontal wheel left", {120, 0}, -1},
  };
  for (const Case& c : cases) {
    const int before = bar->value();
    EXPECT_TRUE(turnWheel(fader, c.angle)) << c.what;
    EXPECT_EQ((bar->value() > before) - (bar->value() < before), c.direction) << c.what;
  }
  turnWheel(fader, {0, -120});
  EXPECT_LT(view->strips()[0]->mapTo(view.get(), QPoint()).x(), firstX) << "the strips moved left";
}

TEST(CollapsedRoomTab, ClickUnfoldsAndTheTooltipNamesTheShortcut) {
  int expanded = 0;
  CollapsedRoomTab tab([&] { ++expanded; });
  EXPECT_EQ(tab.button()->toolTip(), QStringLiteral("Mostrar la sala (⌘0)"));
  tab.resize(tab.sizeHint().width(), 400);
  QTest::mouseClick(tab.button(), Qt::LeftButton, {}, QPoint(17, 300));  // low on the tab
  EXPECT_EQ(expanded, 1);
  EXPECT_EQ(tab.sizeHint().width(), 34 + 2 * 4);
}
