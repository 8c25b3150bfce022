/*
 * Exercises the room map panel with synthesized mouse input and configuration writes, then checks
 * the dots the map exposes and the channel the audio system is testing. A typical test writes a
 * configuration, opens the panel, clicks a dot or a button, and reads the result from both sides.
 * The panel, the map and the main view are built on the fixture's shared objects, so a change made
 * through the store or the audio system must reach them without being passed on by hand. Pending
 * work is settled, and virtual time advanced by hand, before results that depend on them are read.
 */
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/Snapshot.h"
#include "shell/MainView.h"
#include "shell/console/CollapsedRoomTab.h"
#include "shell/console/MapPanel.h"
#include "shell/console/SpeakerMapGeometry.h"
#include "shell/console/SpeakerMapView.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/ScrubNumber.h"
#include "shell/sheets/PanelFixture.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;

namespace {

namespace G = SpeakerMapGeometry;

class MapPanelTest : public PanelTest {
 protected:
  // Shows the panel at a fixed size and settles it before returning, so dot positions can be used
  // straight away. An empty collapse action leaves the panel without a fold button.
  std::unique_ptr<MapPanel> open(std::function<void()> collapse = {}) {
    auto panel = std::make_unique<MapPanel>(shared(), std::move(collapse));
    panel->resize(300, 620);
    panel->show();
    settle();
    return panel;
  }
  // Gives the dot's centre in the map's own coordinates, rounded to whole pixels for mouse events.
  // A missing dot records a failure without ending the test, and the caller goes on with the point
  // (0, 0).
  static QPoint centreOf(const SpeakerMapView& map, Speaker speaker) {
    for (const auto& dot : map.dots()) {
      if (dot.speaker == speaker) return dot.centre.toPoint();
    }
    ADD_FAILURE() << "no dot for " << speaker.rawValue().toStdString();
    return {};
  }
  static void clickDot(SpeakerMapView& map, Speaker speaker) {
    QTest::mouseClick(&map, Qt::LeftButton, {}, centreOf(map, speaker));
  }
  // The reference points into the map's own list, so look the dot up again after a change that may
  // rebuild it. There is no dot to refer to when the speaker is absent, hence the exception, which
  // GoogleTest reports as a failure.
  static const SpeakerMapView::Dot& dotOf(const SpeakerMapView& map, Speaker speaker) {
    for (const auto& dot : map.dots()) {
      if (dot.speaker == speaker) return dot;
    }
    throw std::runtime_error("no dot");
  }
};

TEST_F(MapPanelTest, WithoutConfigurationTheMapIsEmptyAndWalkDoesNothing) {
  auto panel = open();
  EXPECT_EQ(panel->layoutText(), QString());
  EXPECT_TRUE(panel->map()->dots().empty());
  EXPECT_EQ(panel->collapseButton(), nullptr) << "no fold button without the action";
  QTest::mouseClick(panel->walkButton(), Qt::LeftButton);
  EXPECT_FALSE(audio->testChannel());
}

TEST_F(MapPanelTest, DotsFollowTheLayoutInOrderAtTheirPositions) {
  configure(fiveOne());
  auto panel = open();
  EXPECT_EQ(panel->layoutText(), QStringLiteral("5.1"));
  const auto& dots = panel->map()->dots();
  ASSERT_EQ(dots.size(), 6u);
  // Uses the map's real size after layout, so the expected centres follow the same geometry as the
  // drawn ones.
  const G::Frame frame = G::frame(panel->map()->size());
  EXPECT_EQ(panel->map()->height(), 272);
  int i = 0;
  // Dots come in the layout's speaker order and fiveOne() numbers channels the same way, from 1: C
  // is third and gets channel 3, Rs is last and gets 6.
  for (Speaker s : SpeakerLayout(SpeakerLayout::s51).speakers()) {
    EXPECT_EQ(dots[i].speaker, s);
    EXPECT_EQ(dots[i].channel, i + 1);
    EXPECT_EQ(dots[i].centre, frame.place(SpeakerMapView::position(s, SpeakerLayout::s51)));
    ++i;
  }
  EXPECT_EQ(SpeakerMapView::dotToolTip(Speaker::C), Speaker(Speaker::C).name() + " — clic para ruido de prueba");
}

TEST_F(MapPanelTest, ClickPlaysThenStopsAndAnotherDotSwitchesTheTest) {
  configure(fiveOne());
  auto panel = open();
  SpeakerMapView& map = *panel->map();
  EXPECT_FALSE(panel->stopButton()->isEnabled());
  clickDot(map, Speaker::C);
  ASSERT_TRUE(audio->testChannel());
  EXPECT_EQ(*audio->testChannel(), 3);
  EXPECT_TRUE(dotOf(map, Speaker::C).testing);
  EXPECT_TRUE(panel->stopButton()->isEnabled());

  // Another dot takes over a running test directly, with no stop in between, and the previous dot
  // loses its testing mark.
  clickDot(map, Speaker::Rs);
  EXPECT_EQ(*audio->testChannel(), 6);
  EXPECT_FALSE(dotOf(map, Speaker::C).testing);

  // Clicking the dot under test stops it, so the same click both starts and ends a test.
  clickDot(map, Speaker::Rs);
  EXPECT_FALSE(audio->testChannel());
  EXPECT_FALSE(panel->stopButton()->isEnabled());

  // Starts a test again so that the stop button has something to end.
  clickDot(map, Speaker::L);
  QTest::mouseClick(panel->stopButton(), Qt::LeftButton);
  EXPECT_FALSE(audio->testChannel());
}

TEST_F(MapPanelTest, UnassignedSpeakerIgnoresClicksAndMutedLabelIsStruck) {
  SpeakerConfig config = fiveOne();
  // C remains in the layout and so keeps its dot, but without a setting it has channel 0 and the
  // silent level of -200, and clicking it starts nothing.
  config.settings.erase(Speaker::C);
  config.settings[Speaker::R].mute = true;
  configure(config);
  auto panel = open();
  SpeakerMapView& map = *panel->map();
  EXPECT_EQ(dotOf(map, Speaker::C).channel, 0);
  EXPECT_EQ(dotOf(map, Speaker::C).db, -200);
  clickDot(map, Speaker::C);
  EXPECT_FALSE(audio->testChannel());
  EXPECT_TRUE(dotOf(map, Speaker::R).muted);
  EXPECT_FALSE(dotOf(map, Speaker::L).muted);
}

// Each step of a trim drag writes the configuration: the map, which shows none of it, keeps its
// dots and paints nothing; a mute or a channel change reaches it at once.
TEST_F(MapPanelTest, OnlyTheChangesTheMapShowsRepaintIt) {
  configure(fiveOne());
  auto panel = open();
  SpeakerMapView& map = *panel->map();
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      // Returning false lets the event through, so the map still paints while being counted.
      return false;
    }
  } counter;
  map.installEventFilter(&counter);
  // Comparing this address later shows whether the list's storage was replaced, which equal
  // contents alone would not reveal.
  const auto* firstDot = map.dots().data();
  store.binding(Speaker::L, &SpeakerSetting::trimDb).set(-3);
  store.binding(Speaker::R, &SpeakerSetting::delayMs).set(2);
  settle();
  EXPECT_EQ(counter.paints, 0);
  EXPECT_EQ(map.dots().data(), firstDot);

  store.binding(Speaker::L, &SpeakerSetting::mute).set(true);
  settle();
  EXPECT_GT(counter.paints, 0);
  EXPECT_TRUE(dotOf(map, Speaker::L).muted);
  store.binding(Speaker::C, &SpeakerSetting::channel).set(5);
  settle();
  EXPECT_EQ(dotOf(map, Speaker::C).channel, 5);
  SpeakerConfig seven = *store.config();
  // Going from 5.1 to 7.1 must take the map from 6 dots to 8.
  seven.layout = SpeakerLayout::s71;
  configure(seven);
  EXPECT_EQ(map.dots().size(), 8u);
  // The counter is declared after the panel and therefore destroyed before it, so the filter is
  // taken off while both exist.
  map.removeEventFilter(&counter);
}

// The map keeps the drawing of its room and of each dot's body, outline and label between
// ticks: after the layout, a mute, the test ring and the size have changed, it must show what a
// map built afresh on the same state shows.
TEST_F(MapPanelTest, KeptDrawingFollowsLayoutMuteTestRingAndSize) {
  Snapshot::overrideRequested(true);  // the demo levels on the interface's eight outputs
  configure(fiveOne(QStringLiteral("other-8")));
  SpeakerMapView map(shared());
  map.resize(300, SpeakerMapView::mapHeight);
  map.show();
  audio->statusTick();
  settle();
  (void)map.grab();  // everything drawn once for 5.1 at this size

  SpeakerConfig config = fiveOne(QStringLiteral("other-8"));
  config.layout = SpeakerLayout::s514;
  test::placeOnOutputs(config);
  config.settings[Speaker::R].mute = true;
  configure(config);
  map.clickSpeaker(Speaker::C);
  audio->statusTick();
  settle();
  // The map was first drawn 300 wide; 340 adds a size change to the new layout, the mute and the
  // ring, so anything kept for the old width would show up in the comparison.
  const QSize size(340, SpeakerMapView::mapHeight);
  const QImage kept = uitest::grab(map, size);
  uitest::saveArtifact(kept, QStringLiteral("room-map-514.png"));

  // A new map has nothing kept from earlier, which makes its image the reference. The two must
  // match exactly, pixel by pixel.
  SpeakerMapView fresh(shared());
  EXPECT_EQ(kept, uitest::grab(fresh, size));
  // One dot's state changes alone: the ring moves from C to Ltf.
  map.clickSpeaker(Speaker::Ltf);
  settle();
  // The previous reference map has itself been drawn with the ring on C, so a second new one is
  // needed for an unbiased comparison.
  SpeakerMapView afterRing(shared());
  EXPECT_EQ(uitest::grab(map, size), uitest::grab(afterRing, size));
}

TEST_F(MapPanelTest, ChannelBeyondTheInterfaceReadsSilentAndIndexesNothing) {
  SpeakerConfig config = fiveOne();
  config.settings[Speaker::Rs].channel = 40;  // the interface has 6
  configure(config);
  auto panel = open();
  SpeakerMapView& map = *panel->map();
  EXPECT_EQ(dotOf(map, Speaker::Rs).db, -200);
  clickDot(map, Speaker::Rs);  // handed to the audio system, which refuses what it cannot play
  // Gives the audio world time to run and the status a tick to refresh the levels, so the second
  // reading covers the live path as well as the initial one.
  world->runFor(platform::Clock::fromMilliseconds(100));
  audio->statusTick();
  settle();
  EXPECT_EQ(dotOf(map, Speaker::Rs).db, -200);
}

TEST_F(MapPanelTest, OverlappingDotsGoToTheOneDrawnLast) {
  SpeakerConfig config = test::layoutOnOutputs(QStringLiteral("other-8"), SpeakerLayout::s514);
  configure(config);
  auto panel = open();
  SpeakerMapView& map = *panel->map();
  const QPointF l = dotOf(map, Speaker::L).centre;
  const QPointF ltf = dotOf(map, Speaker::Ltf).centre;
  // Halfway between the two centres the bodies overlap, and the dot drawn later must win. At the
  // centre of L itself the height dot does not reach, so L still answers.
  const QPointF between = (l + ltf) / 2;
  EXPECT_EQ(map.speakerAt(between), Speaker::Ltf) << "the height dot lies over L";
  EXPECT_EQ(map.speakerAt(l), Speaker::L);
  EXPECT_EQ(map.speakerAt({2, 2}), std::nullopt);
  // A testing dot answers over its ring, wider than its body.
  const double s = G::dotSize(Speaker::C);
  // Half the dot's size is its radius, so this point lies 4 beyond the body: outside an idle dot,
  // but within the ring once C is being tested.
  const QPointF edge = dotOf(map, Speaker::C).centre + QPointF(s / 2 + 4, 0);
  EXPECT_EQ(map.speakerAt(edge), std::nullopt);
  map.clickSpeaker(Speaker::C);
  settle();
  EXPECT_EQ(map.speakerAt(edge), Speaker::C);
}

TEST_F(MapPanelTest, WalkPlaysTheLayoutsChannelsInOrder) {
  SpeakerConfig config = fiveOne();
  // Channel 0 means unassigned, so the walk skips L and starts with R on channel 2.
  config.settings[Speaker::L].channel = 0;
  configure(config);
  auto panel = open();
  QTest::mouseClick(panel->walkButton(), Qt::LeftButton);
  ASSERT_TRUE(audio->testChannel());
  EXPECT_EQ(*audio->testChannel(), 2) << "L has no channel: R comes first";
  // Two seconds of virtual time move the walk on by one speaker, from R on channel 2 to C on
  // channel 3.
  world->runFor(platform::Clock::fromSeconds(2.0));
  settle();
  ASSERT_TRUE(audio->testChannel());
  EXPECT_EQ(*audio->testChannel(), 3);
}

TEST_F(MapPanelTest, TestLevelFieldWritesTheAudioSystem) {
  configure(fiveOne());
  auto panel = open();
  ScrubNumber* level = panel->testLevel();
  EXPECT_EQ(level->value(), -24);
  QTest::mouseDClick(level, Qt::LeftButton);
  // Set from outside the field, which must follow the audio system as well as write to it. This
  // also fixes the starting point of the drag below.
  audio->setTestLevelDb(-30);
  EXPECT_EQ(level->value(), -30);
  const QPoint c = level->rect().center();
  QTest::mousePress(level, Qt::LeftButton, {}, c);
  // Widget coordinates grow downward, so subtracting 20 drags upward: 20 points at 0.2 dB add 4
  // dB, taking -30 to -26.
  QTest::mouseMove(level, c - QPoint(0, 20));
  QTest::mouseRelease(level, Qt::LeftButton, {}, c - QPoint(0, 20));
  EXPECT_EQ(audio->testLevelDb(), -26) << "0.2 dB per point upward";
}

TEST_F(MapPanelTest, FoldButtonAndControlZeroFoldTheRoomInTheMainView) {
  configure(fiveOne());
  // Set before the view is built, so that it opens on the console, where the map panel lives, and
  // not on the setup.
  defaults.set(MainView::setupShownKey, true);
  MainView view(shared());
  view.resize(1400, 900);
  view.show();
  settle();
  ASSERT_NE(view.mapPanel(), nullptr);
  ASSERT_NE(view.mapPanel()->collapseButton(), nullptr);
  EXPECT_EQ(view.mapPanel()->collapseButton()->toolTip(), MapPanel::collapseToolTip);
  QTest::mouseClick(view.mapPanel()->collapseButton(), Qt::LeftButton);
  EXPECT_TRUE(view.roomCollapsed());
  EXPECT_NE(view.collapsedTab(), nullptr);
  // Unfolds the room again, so the shortcut below starts from the open state. The panel is fetched
  // anew from the view instead of reusing a pointer from before the fold.
  view.toggleRoom();
  EXPECT_FALSE(view.roomCollapsed());
  EXPECT_NE(view.mapPanel(), nullptr);

  view.activateWindow();
  // Qt delivers shortcuts to the active window, so the key press has to wait for activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
  EXPECT_TRUE(view.roomCollapsed());
}

}  // namespace
