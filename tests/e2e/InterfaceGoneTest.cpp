// The interface unplugged while a speaker plays (the 5.1 room's rig with the interface vanishing
// at 32 s): once the output stops, every meter of the window and every dot of the map reads
// silence next to "Salida detenida"; nothing keeps glowing as if it still played.
#include "WindowRunFixture.h"
#include "shell/console/ChannelStripView.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/MapPanel.h"
#include "shell/console/MasterStripView.h"
#include "shell/console/SpeakerMapView.h"
#include "shell/kit/LevelMeter.h"
#include "shell/kit/StatusPill.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {
namespace {

class InterfaceGone : public WindowRun {
 protected:
  // The loudest level any meter or dot of the window shows.
  double loudestShownDb() const {
    double loudest = -200;
    for (const auto* strip : mainView().strips()) loudest = std::max(loudest, strip->meter()->db());
    loudest = std::max(loudest, mainView().masterStrip()->meter()->db());
    for (const auto& dot : mainView().mapPanel()->map()->dots()) loudest = std::max(loudest, dot.db);
    return loudest;
  }
  bool outputStoppedShown() const {
    const StatusPill* pill = mainView().headerBar()->outputPill();
    return pill->isVisible() && pill->text() == QStringLiteral("Salida detenida");
  }
};

TEST_F(InterfaceGone, EveryMeterAndDotFallsToSilenceWhenTheOutputStops) {
  auto rig = roomRig();
  hw::Rig::Fault unplugged;
  unplugged.kind = hw::Rig::FaultKind::vanish;
  unplugged.device = "iface";
  unplugged.atSeconds = 32;
  rig.faults.push_back(unplugged);
  SpeakerConfig config = test::layoutOnOutputs("iface", SpeakerLayout::s51);
  config.processSystemAudio = false;
  ASSERT_NO_FATAL_FAILURE(launch(std::move(rig), config));

  // The user plays the test noise on L from the map, and the meters show it.
  mainView().mapPanel()->map()->clickSpeaker(Speaker::L);
  ASSERT_TRUE(pumpUntil([&] { return loudestShownDb() > -40; }));
  const auto& strips = mainView().strips();
  ASSERT_FALSE(strips.empty());
  EXPECT_GT(strips.front()->meter()->db(), -40);
  EXPECT_GT(mainView().masterStrip()->meter()->db(), -40);

  ASSERT_TRUE(pumpUntil([&] { return Clock::nowNs() > Clock::fromSeconds(33) && outputStoppedShown(); }));
  // A few refreshes of the statistics later, still nothing glows.
  const auto later = Clock::nowNs() + Clock::fromSeconds(1);
  ASSERT_TRUE(pumpUntil([&] { return Clock::nowNs() > later; }));
  for (const auto* strip : strips) EXPECT_EQ(strip->meter()->db(), -200);
  EXPECT_EQ(mainView().masterStrip()->meter()->db(), -200);
  for (const auto& dot : mainView().mapPanel()->map()->dots())
    EXPECT_EQ(dot.db, -200) << dot.speaker.rawValue().toStdString();
  uitest::saveArtifact(app->mainWindow().grab().toImage(), QStringLiteral("e2e-window-interface-gone.png"));
}

}  // namespace
}  // namespace ambio::test
