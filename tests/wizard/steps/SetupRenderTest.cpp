/*
 * Opens the sheet on its setup step in several configurations, checks its layout and saves a
 * picture of each. Every case follows the same order: the speaker config goes into the store and
 * the number of points into defaults, and only then is the sheet opened, so that it starts with
 * both in place. The first test checks what is shown and the fixed sizes; the second makes the
 * instructions column short of room and checks that its texts still fit.
 */
#include <QLabel>

#include "audio/model/SpeakerLayout.h"

#include "wizard/SheetFixture.h"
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
    // A default PluginSlot is enough for a speaker to count as having active effects.
    if (c.plugins)
      for (const Speaker s : {Speaker::L, Speaker::LFE}) config.settings[s].plugins = {PluginSlot{}};
    store->setConfig(config);
    RoomCalibrator::Settings settings = RoomCalibrator::Settings::load(defaults);
    settings.positions = c.points;
    settings.save(defaults);
    Snapshot::overrideRequested(true);
    auto sheet = openSheet();
    auto* step = qobject_cast<SetupStep*>(sheet->phasePage());
    ASSERT_TRUE(step);
    EXPECT_EQ(step->plan()->points().size(), static_cast<std::size_t>(c.points));
    // The warning must be hidden exactly when no speaker has a plugin, so both directions are
    // checked.
    EXPECT_EQ(step->pluginWarning()->isHidden(), !c.plugins);
    if (c.plugins) {
      EXPECT_TRUE(step->pluginWarningText()->text().startsWith(QStringLiteral("Tienes plugins activos en L, LFE.")));
    }
    EXPECT_EQ(step->plan()->height(), 190);
    const QImage image = sheet->grab().toImage();
    // The grabbed image is in device pixels: at a ratio of 2, a sheet of 980 x 680 gives 1960 x
    // 1360.
    EXPECT_EQ(image.size(), QSize(980, 680) * image.devicePixelRatio());
    uitest::saveArtifact(image, QStringLiteral("wizard-setup-%1-points.png").arg(c.points));
  }
}

// Where the instructions column runs short of height, the plan gives way: no text is drawn over
// the plan or another text, none is cut, and both panels fill the phase area's height.
TEST_F(SheetTest, TheSetupStepsTextsNeverOverlapThePlan) {
  struct Case {
    const char* name;
    SpeakerLayout layout;
    std::vector<Speaker> withEffects;
    int points;
    bool error;
    int planHeight;  // 0: whatever is left, more than the least
  };
  const std::vector<Speaker> none;
  const Case cases[] = {
      {"5.1, no effects, 1 point", SpeakerLayout::s51, none, 1, false, 190},
      {"5.1, effects on L and LFE, 3 points, error line", SpeakerLayout::s51, {Speaker::L, Speaker::LFE}, 3, true, 0},
      {"7.1.4, effects on all twelve, 9 points, error line", SpeakerLayout::s714, {}, 9, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpeakerConfig config = fiveOne();
    config.layout = c.layout;
    const auto all = SpeakerLayout(c.layout).speakers();
    // An empty list has two meanings, told apart by the error flag: without an error it means no
    // effects, as in the first case, and with one it means every speaker of the layout, as in the
    // third. A new case with an error but no effects cannot be written this way.
    const auto withEffects = c.withEffects.empty() && c.error ? std::vector<Speaker>(all.begin(), all.end()) : c.withEffects;
    for (const Speaker s : withEffects) config.settings[s].plugins = {PluginSlot{}};
    store->setConfig(config);
    RoomCalibrator::Settings settings = RoomCalibrator::Settings::load(defaults);
    settings.positions = c.points;
    settings.save(defaults);
    Snapshot::overrideRequested(true);
    auto sheet = openSheet();
    if (c.error) sheet->calibrator().loadMicCalibration("/nonexistent/mic.txt");  // the error line takes its height
    settle();
    // Without the error line the column would not be squeezed as the case intends, so the test
    // stops here if it is missing.
    ASSERT_EQ(sheet->errorShown(), c.error);
    auto* step = qobject_cast<SetupStep*>(sheet->phasePage());
    ASSERT_TRUE(step);
    QWidget* panel = step->instructionsPanel();
    // The widgets may have different parents, so each is mapped to the panel's coordinates before
    // their rectangles are compared.
    const auto in = [&](const QWidget* w) { return QRect(w->mapTo(panel, QPoint()), w->size()); };
    const QRect plan = in(step->plan());
    const QRect sentence = in(step->pointsSentence());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a strict
    // comparison means that not even one row is shared.
    EXPECT_LT(plan.bottom(), sentence.top()) << "the points sentence lies under the plan";
    // Holds the lowest text on show: the sentence, or the warning when there is one. That is the
    // one that must stay clear of the bottom padding.
    QRect last = sentence;
    if (!step->pluginWarning()->isHidden()) {
      last = in(step->pluginWarning());
      EXPECT_LT(sentence.bottom(), last.top()) << "the warning lies under the sentence";
    }
    EXPECT_LE(last.bottom(), panel->rect().bottom() - 14) << "the texts are inside the padding";
    for (QLabel* text : {step->pointsSentence(), step->pluginWarningText()}) {
      // heightForWidth() is the height the wrapped text needs at its present width; a label lower
      // than that would cut its last lines. A hidden label has no useful geometry and is skipped.
      if (text->isVisible()) {
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line shown";
      }
    }
    if (c.planHeight) {
      EXPECT_EQ(step->plan()->height(), c.planHeight);
    }
    EXPECT_GE(step->plan()->height(), SetupStep::planMinHeight) << "the plan stays readable";
    EXPECT_EQ(panel->height(), step->formPanel()->height()) << "both panels share the height";
    // The points and the error suffix go into the name, so the three cases write three separate
    // pictures.
    uitest::saveArtifact(sheet->grab().toImage(), QStringLiteral("wizard-setup-column-%1-points%2.png")
                                                      .arg(c.points)
                                                      .arg(c.error ? QStringLiteral("-with-error") : QString()));
  }
}

}  // namespace
}  // namespace ambio::test
