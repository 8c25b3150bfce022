// The statistics arrive ten times a second whether or not anyone looks. A closed main window's
// views (strip meters, master meter, room map, header and footer) are not called on them at all,
// and the moment the window opens again they show the present levels, before its first paint.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "shell/MainView.h"
#include "shell/UiTest.h"
#include "shell/console/ChannelStripView.h"
#include "shell/console/MapPanel.h"
#include "shell/console/MasterStripView.h"
#include "shell/console/SpeakerMapView.h"
#include "shell/kit/LevelMeter.h"
#include "support/EventLoop.h"

using namespace ambio;
using namespace ambio::test;

namespace {

class ClosedWindow : public console_test::MainWindowFixture {
 protected:
  ClosedWindow() : MainWindowFixture(hw::Rig::defaultRig()) {}

  // A few statistics ticks of the running hardware.
  void ticks() {
    for (int i = 0; i < 4; ++i) {
      world->runFor(platform::Clock::fromMilliseconds(100));
      audio->statusTick();
    }
    settle();
  }
  double centreDot(const MainView& view) const {
    for (const auto& dot : view.mapPanel()->map()->dots())
      if (dot.speaker == Speaker::C) return dot.db;
    return 0;
  }
};

TEST_F(ClosedWindow, ItsViewsAreNotCalledOnTicksAndCatchUpWhenItOpens) {
  const std::optional<AudioDevice> interface = studio();
  ASSERT_TRUE(interface);
  SpeakerConfig config = SpeakerConfig::suggested(*interface, SpeakerLayout::s714);
  config.processSystemAudio = false;
  ASSERT_TRUE(store.setConfig(config));
  settle();
  const int centre = config.settings.at(Speaker::C).channel;

  MainView view(SharedObjects{&devices, &store, audio.get(), nullptr});
  view.resize(1820, 900);
  view.show();
  settle();
  ASSERT_NE(view.mapPanel(), nullptr);
  const VMeter& centreMeter = *view.strips()[2]->meter();
  const VMeter& masterMeter = *view.masterStrip()->meter();
  audio->playTest(centre);
  ticks();
  const double playing = centreMeter.db();
  ASSERT_GT(playing, -60) << "the test noise shows on the open window";
  EXPECT_EQ(centreDot(view), playing);
  const double masterPlaying = masterMeter.db();

  view.hide();  // the window closes; the menu-bar item stays
  settle();
  audio->stopTest();
  ticks();
  ASSERT_EQ(audio->peakDb(centre), -200) << "the statistics went on";
  EXPECT_EQ(centreMeter.db(), playing) << "the closed window's strip was not called";
  EXPECT_EQ(masterMeter.db(), masterPlaying);
  EXPECT_EQ(centreDot(view), playing);

  view.show();  // no tick yet: the views catch up as the window opens
  EXPECT_EQ(centreMeter.db(), -200);
  EXPECT_EQ(centreDot(view), -200);
  EXPECT_LT(masterMeter.db(), masterPlaying);
}

}  // namespace
