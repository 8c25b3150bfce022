/*
 * Opens the calibration sheet on its setup step for three microphone patterns and saves a picture
 * of each. Every case writes a speaker configuration and calibrator settings, opens a new sheet
 * that reads them, then checks the plan, the plugin warning and the size of the picture.
 */
#include <QLabel>

#include "SheetFixture.h"
#include "wizard/charts/ListeningZoneView.h"
#include "wizard/steps/SetupStep.h"

namespace ambio::test {
namespace {

// Pictures of the sheet on its setup step for CI, with 1, 5 and 9 microphone points; the one
// with 5 has effects active on L and LFE.
TEST_F(SheetTest, RendersTheSetupStepWithOneFiveAndNinePoints) {
  struct Case {
    int points;
    bool plugins;
  };
  for (const Case c : {Case{1, false}, Case{5, true}, Case{9, false}}) {
    SpeakerConfig config = fiveOne();
    if (c.plugins)
      for (const Speaker s : {Speaker::L, Speaker::LFE}) config.settings[s].plugins = {PluginSlot{}};
    store->setConfig(config);
    RoomCalibrator::Settings settings = RoomCalibrator::Settings::load(defaults);
    settings.positions = c.points;
    // Both the configuration and the settings must be stored before openSheet(), which builds a
    // fresh calibrator from them.
    settings.save(defaults);
    Snapshot::overrideRequested(true);
    auto sheet = openSheet();
    auto* step = qobject_cast<SetupStep*>(sheet->phasePage());
    ASSERT_TRUE(step);
    EXPECT_EQ(step->plan()->points().size(), static_cast<std::size_t>(c.points));
    // isHidden() reads the widget's own flag, so the answer does not depend on whether its parents
    // are on screen.
    EXPECT_EQ(step->pluginWarning()->isHidden(), !c.plugins);
    if (c.plugins) {
      EXPECT_TRUE(step->pluginWarningText()->text().startsWith(QStringLiteral("Tienes plugins activos en L, LFE.")));
    }
    EXPECT_EQ(step->plan()->height(), 190);
    const QImage image = sheet->grab().toImage();
    // The grab is in device pixels: at a ratio of 2 it measures 1960 × 1360.
    EXPECT_EQ(image.size(), QSize(980, 680) * image.devicePixelRatio());
    uitest::saveArtifact(image, QStringLiteral("wizard-setup-%1-points.png").arg(c.points));
  }
}

}  // namespace
}  // namespace ambio::test
