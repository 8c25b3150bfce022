// Pictures of the main window with the 7.1.4 console, for the artefacts: one strip muted, one
// soloed, one with two plug-ins of which one failed, the meters on the demo table.
#include <QTest>
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "shell/MainView.h"
#include "shell/console/MasterStripView.h"
#include "shell/console/PluginSlotsView.h"
#include "shell/kit/StripButton.h"
#include <QLabel>

using namespace ambio;
using namespace ambio::console_test;
using uitest::colorNear;
using uitest::over;

namespace {

class ConsoleRender : public ConsoleFixture {
 protected:
  bool screenshotMode() const override { return true; }  // the demo meter table

  // Both tests call this before they build the view, so the view starts from the finished state.
  // The order of the two plug-ins on L matters: the slot rows are read by index later, row 0 for
  // the gain and row 1 for the one that cannot load.
  void dress() {
    const PluginSlot gain = gainSlot(QStringLiteral("Gain"));
    const PluginSlot missing = missingSlot(QStringLiteral("Reverb"));
    EQBand low, high;
    low.type = EQType::lowShelf;
    low.freq = 120;
    low.gainDb = 4;
    high.freq = 3000;
    high.gainDb = -5;
    high.q = 2;
    edit([&](SpeakerConfig& c) {
      c.settings[Speaker::L].plugins = {gain, missing};
      c.settings[Speaker::L].eq = {low, high};
      c.settings[Speaker::L].trimDb = -3.5;
      c.settings[Speaker::R].eq = {high};
      // Not zero, yet it rounds to zero at one decimal, so plain formatting would give "-0.0"; the
      // picture shows how the strip writes such a trim.
      c.settings[Speaker::R].trimDb = -0.04;
      c.settings[Speaker::C].delayMs = 2.4;
      c.settings[Speaker::LFE].invert = true;
      c.settings[Speaker::LFE].trimDb = 6;
      c.settings[Speaker::Ls].mute = true;
      c.settings[Speaker::Rtr].channel = 0;
    });
    audio->setSoloed({Speaker::C});
    audio->playTest(9);  // Ltf
    // Pending events run first, then the plug-in loads come to an end, and the status tick is last
    // so that it reports the outcome of both.
    test::settle();
    loadsSettled();
    audio->statusTick();
  }
};

}  // namespace

TEST_F(ConsoleRender, SevenOneFourConsoleWithMutedSoloedAndFailedPlugin) {
  dress();
  defaults.set(MainView::roomCollapsedKey, true);
  MainView view(shared());
  // Without scrolling the whole row has to lie in the picture: twelve strips of 104 px with a gap
  // of 8 take 12 * 112 = 1344 of the 1820 px.
  view.setScrollStrips(false);
  const QImage image = uitest::grab(view, {1820, 820});
  uitest::saveArtifact(image, QStringLiteral("console-714.png"));
  // The strips are read by index up to 8 below, so a shorter row has to end the test here.
  ASSERT_EQ(view.strips().size(), 12u);

  // Takes a point in the widget's own coordinates and maps it to the view's, which are also the
  // coordinates of the grabbed picture.
  const auto at = [&](QWidget* w, QPointF p) { return image.pixelColor(w->mapTo(&view, p.toPoint())); };
  ChannelStripView* l = view.strips()[0];
  ChannelStripView* c = view.strips()[2];
  ChannelStripView* ls = view.strips()[4];
  EXPECT_EQ(l->width(), 104);
  // The outline is half transparent, so the picture holds its blend with the panel behind it; the
  // expected colour is blended the same way.
  EXPECT_TRUE(colorNear(at(ls, {0, ls->height() / 2.0}), over(Theme::withOpacity(Theme::danger, 0.5), Theme::panel), 20))
      << "the muted strip's outline";
  EXPECT_TRUE(colorNear(at(ls->muteButton(), {4, 11}), Theme::danger));
  EXPECT_TRUE(colorNear(at(c->soloButton(), {4, 11}), Theme::warn));
  EXPECT_TRUE(colorNear(at(view.strips()[8]->testButton(), {4, 11}), Theme::accent));
  PluginSlotRow* failed = l->slotsView()->row(1);
  EXPECT_EQ(failed->look().nameColor, Theme::danger);
  EXPECT_EQ(l->slotsView()->row(0)->look().name, "Gain");
  MasterStripView* master = view.masterStrip();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->width(), 104);
  EXPECT_TRUE(colorNear(at(master, {3, master->height() / 2.0}), Theme::raised, 4));

  // Five strips, each with its gap: 5 * (104 + 8) = 560 px, saved at twice the size.
  const QRect crop(l->mapTo(&view, QPoint(0, 0)), QSize(5 * 112, l->height()));
  uitest::saveArtifact(image.copy(crop).scaled(crop.size() * 2), QStringLiteral("console-714-strips-zoom.png"));
}

TEST_F(ConsoleRender, MutedMasterAndBypass) {
  dress();
  audio->setMuted(true);
  audio->setBypass(true);
  audio->setListenAs(ListenAs::s51);
  MainView view(shared());
  view.setScrollStrips(false);
  const QImage image = uitest::grab(view, {1820, 820});
  uitest::saveArtifact(image, QStringLiteral("console-714-master-muted.png"));
  MasterStripView* master = view.masterStrip();
  const QRect crop(master->mapTo(&view, QPoint(0, 0)), master->size());
  uitest::saveArtifact(image.copy(crop).scaled(crop.size() * 2), QStringLiteral("console-master-zoom.png"));
  // The volume was never set here, so the number stays at 0.0 dB; muting and bypass must not
  // replace it.
  EXPECT_EQ(master->readout()->text(), "0.0 dB");
}
