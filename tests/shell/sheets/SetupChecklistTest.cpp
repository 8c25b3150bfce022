/*
 * Checks a setup checklist that is worked out purely from a Facts value: configuration, audio
 * device, stereo pairs, default output, capture state and login setting. The tests usually start
 * from facts where the layout is in order, change one thing and look at the steps, their texts,
 * their actions or the count of those done. Steps are read by position: interface, speaker layout,
 * system output, capture, login. The same conditions decide both whether a step is done and which
 * buttons it offers.
 */
#include <gtest/gtest.h>

#include "shell/sheets/SetupChecklist.h"
#include "shell/sheets/PanelFixture.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::SetupChecklist;
using Capture = OutputEngine::CaptureState;

namespace {

// The default labels are those of L, R, C, LFE, Ls and Rs in output order, so this device fits the
// 5.1 configuration without changes. The id 7 is what defaultOutput must equal for the system
// output step to be done.
AudioDevice studio(std::vector<std::uint32_t> labels = {1, 2, 3, 4, 5, 6}) {
  AudioDevice d;
  d.id = 7;
  d.uid = QStringLiteral("studio-6");
  d.name = QStringLiteral("Studio 6");
  d.outputChannels = 6;
  d.layout = std::move(labels);
  return d;
}

// Configured 5.1 on outputs 1-6, interface listed with matching labels and stereo pair.
Facts matching() {
  // The default output and login setting are left unset, so only the interface and layout steps
  // are sure to be done. Tests about the others fill in what they need.
  Facts f;
  f.config = test::fiveOne();
  f.device = studio();
  f.stereoTarget = StereoPair{1, 2};
  f.devicePair = StereoPair{1, 2};
  return f;
}

// One row of the layout table: a change made to fresh matching facts, and whether the layout
// should still count as applied.
struct LayoutCase {
  const char* name;
  std::function<void(Facts&)> change;
  bool applied;
};

}  // namespace

// Each failing row breaks a single condition. With five labels, for instance, Rs on channel 6 has
// none to compare; swapping the third and fourth gives C and LFE each other's label. Extra labels
// past the last speaker do no harm.
TEST(SetupChecklistLayout, EveryConditionInTurn) {
  const std::vector<LayoutCase> cases = {
      {"all match", [](Facts&) {}, true},
      {"no configuration", [](Facts& f) { f.config.reset(); }, false},
      {"interface unplugged", [](Facts& f) { f.device.reset(); }, false},
      {"stereo pair differs", [](Facts& f) { f.devicePair = StereoPair{2, 1}; }, false},
      {"stereo pair unreadable", [](Facts& f) { f.devicePair.reset(); }, false},
      {"no target pair: the interface's pair is not compared",
       [](Facts& f) {
         f.stereoTarget.reset();
         // This pair would fail any comparison, so the row passes only because a missing target
         // skips the check.
         f.devicePair = StereoPair{9, 10};
       },
       true},
      {"speaker without a setting", [](Facts& f) { f.config->settings.erase(Speaker::C); }, false},
      {"speaker on channel 0", [](Facts& f) { f.config->settings[Speaker::LFE].channel = 0; }, false},
      {"fewer labels than a speaker's channel", [](Facts& f) { f.device->layout.resize(5); }, false},
      {"labels swapped", [](Facts& f) { std::swap(f.device->layout[2], f.device->layout[3]); }, false},
      {"extra labels beyond the layout", [](Facts& f) { f.device->layout.push_back(0); }, true},
      {"7.1.4 labels", [](Facts& f) {
         // The layout is changed first, because the placement and the speaker list below are both
         // taken from it.
         f.config->layout = SpeakerLayout::s714;
         test::placeOnOutputs(*f.config);
         // The six 5.1 labels must go, or the new ones would be added after them and each speaker
         // would be compared with the wrong entry.
         f.device->layout.clear();
         for (Speaker s : f.config->layout.speakers()) f.device->layout.push_back(s.channelLabel());
       }, true},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so one row's change cannot leak into the next.
    Facts f = matching();
    c.change(f);
    EXPECT_EQ(layoutApplied(f), c.applied) << c.name;
  }
}

// Labels are not a running count: after Rs at 6 comes Lrs at 33, and Ltf is 13. A speaker's
// channel number therefore cannot stand in for its label.
TEST(SetupChecklistLayout, ChannelLabelsOfTheNamedPositions) {
  const std::vector<std::pair<Speaker, std::uint32_t>> labels = {
      {Speaker::L, 1},    {Speaker::R, 2},    {Speaker::C, 3},    {Speaker::LFE, 4},
      {Speaker::Ls, 5},   {Speaker::Rs, 6},   {Speaker::Lrs, 33}, {Speaker::Rrs, 34},
      {Speaker::Ltf, 13}, {Speaker::Rtf, 15}, {Speaker::Ltr, 52}, {Speaker::Rtr, 54}};
  for (const auto& [speaker, label] : labels) EXPECT_EQ(speaker.channelLabel(), label) << speaker.rawValue().toStdString();
}

// Processing switched off, or no configuration at all, outranks the capture state: even an active
// or failed capture then shows the "Desactivado" text and is not done. Otherwise waiting counts as
// done just like active, and a failure shows its own message unchanged.
TEST(SetupChecklistCapture, DetailAndDoneForEveryState) {
  const QString off = QStringLiteral(
      "Desactivado: las apps suenan directas por la interfaz, sin calibración ni volumen general.");
  struct Case {
    const char* name;
    std::optional<SpeakerConfig> config;
    Capture capture;
    bool ok;
    QString detail;
  };
  const std::vector<Case> cases = {
      {"no configuration", std::nullopt, Capture::active(), false, off},
      {"processing off", test::fiveOne("studio-6", false), Capture::active(), false, off},
      {"processing off, failed", test::fiveOne("studio-6", false), Capture::failed("x"), false, off},
      {"off", test::fiveOne(), Capture::off(), false, QStringLiteral("Detenido.")},
      {"starting", test::fiveOne(), Capture::starting(), false,
       QStringLiteral("Preparando… Si macOS pide permiso de “Grabación de audio del sistema”, acéptalo.")},
      {"waiting", test::fiveOne(), Capture::waiting(), true,
       QStringLiteral("Listo, en espera de que alguna app reproduzca audio.")},
      {"active", test::fiveOne(), Capture::active(), true,
       QStringLiteral("Activo: todo el audio del Mac pasa por la calibración, el volumen y el mute.")},
      {"failed", test::fiveOne(), Capture::failed("No se pudo crear la captura (código −1)."), false,
       QStringLiteral("No se pudo crear la captura (código −1).")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(captureOK(c.config, c.capture), c.ok) << c.name;
    EXPECT_EQ(captureDetail(c.config, c.capture), c.detail) << c.name;
  }
}

TEST(SetupChecklistSteps, FirstLaunchWithoutAConfiguration) {
  Facts f;
  // There is a default output but no configured interface to match it with, so the system output
  // step stays open.
  f.defaultOutput = 3;
  const auto s = steps(f, false);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].title, QStringLiteral("Interfaz de audio"));
  EXPECT_EQ(s[0].detail, QStringLiteral("Elige en la barra superior (INTERFAZ) la interfaz a la que están "
                                        "conectados tus altavoces."));
  EXPECT_EQ(s[1].title, QStringLiteral("Altavoces configurados en macOS"));
  EXPECT_EQ(s[1].detail, QStringLiteral("Para que tus apps envíen cada canal a su altavoz."));
  EXPECT_EQ(s[2].title, QStringLiteral("Salida del sistema"));
  EXPECT_EQ(s[2].detail, QStringLiteral("Las apps deben sonar por tu interfaz para pasar por la calibración."));
  EXPECT_EQ(s[3].title, QStringLiteral("Audio del Mac por Tessaro Ambio"));
  EXPECT_EQ(s[4].title, QStringLiteral("Abrir al iniciar sesión"));
  EXPECT_EQ(s[4].detail, QStringLiteral("Tessaro Ambio arranca con el Mac y queda en la barra de menús."));
  for (const Step& step : s) EXPECT_FALSE(step.done) << step.number;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(s[i].actions.empty()) << i;
  // Without a configuration the first four steps have nothing to act on, whereas opening at login
  // does not depend on the interface and keeps its switch.
  EXPECT_EQ(s[4].actions, std::vector{Action::loginSwitch});
  EXPECT_EQ(doneCount(f), 0);
}

TEST(SetupChecklistSteps, UnpluggedInterfaceCountsAsChosenButOffersNoButtons) {
  Facts f = matching();
  f.device.reset();
  f.defaultOutput = 0;  // a listed device never has id 0, so this is no match either
  const auto s = steps(f, false);
  EXPECT_TRUE(s[0].done);
  // The text still names the interface and its layout with the device gone, so it comes from the
  // configuration. The device's own name, "Studio 6", does not appear.
  EXPECT_EQ(s[0].detail, QStringLiteral("Interfaz · 5.1"));
  EXPECT_FALSE(s[1].done);
  EXPECT_FALSE(s[2].done);
  EXPECT_TRUE(s[1].actions.empty());
  EXPECT_TRUE(s[2].actions.empty());
}

TEST(SetupChecklistSteps, ActionsOfferedWhileTheirConditionFails) {
  struct Case {
    const char* name;
    std::function<void(Facts&)> change;
    std::vector<Action> layout, output, capture;
  };
  // Rows that leave defaultOutput unset also expect the system output button, as "layout not
  // written" does; the others set it to 7 to keep that step quiet.
  const std::vector<Case> cases = {
      {"everything in order", [](Facts& f) { f.defaultOutput = 7; }, {}, {}, {}},
      {"layout not written", [](Facts& f) { f.device->layout = {}; }, {Action::applyLayout}, {Action::useAsSystemOutput}, {}},
      {"a speaker unassigned",
       [](Facts& f) {
         f.defaultOutput = 7;
         f.config->settings[Speaker::Ls].channel = 0;
       },
       {Action::applyLayout}, {}, {}},
      {"processing off, capture failed",
       [](Facts& f) {
         f.defaultOutput = 7;
         // With processing off, the failure is beside the point and the only offer is to activate.
         // The next row keeps processing on, and the same failure then offers the privacy settings
         // and a retry, in that order.
         f.config->processSystemAudio = false;
         f.capture = Capture::failed("denied");
       },
       {}, {}, {Action::activate}},
      {"capture failed",
       [](Facts& f) {
         f.defaultOutput = 7;
         f.capture = Capture::failed("denied");
       },
       {}, {}, {Action::openPrivacy, Action::retry}},
      {"capture starting", [](Facts& f) { f.defaultOutput = 7; f.capture = Capture::starting(); }, {}, {}, {}},
  };
  for (const auto& c : cases) {
    Facts f = matching();
    c.change(f);
    // Positions 1 to 3 are the layout, system output and capture steps; the interface and login
    // steps are not compared here.
    const auto s = steps(f, false);
    EXPECT_EQ(s[1].actions, c.layout) << c.name;
    EXPECT_EQ(s[2].actions, c.output) << c.name;
    EXPECT_EQ(s[3].actions, c.capture) << c.name;
  }
}

TEST(SetupChecklistSteps, DoneCountFollowsEachCondition) {
  Facts all = matching();
  // The matching facts already cover the interface and the layout; these three lines complete the
  // other steps, making five.
  all.defaultOutput = 7;
  all.capture = Capture::waiting();
  all.loginEnabled = true;
  EXPECT_EQ(doneCount(all), 5);
  // Each change undoes exactly one step, so the count must fall from 5 to 4. A fall of two would
  // mean that steps share a condition they should not.
  const std::vector<std::pair<const char*, std::function<void(Facts&)>>> misses = {
      {"layout", [](Facts& f) { f.devicePair = StereoPair{3, 4}; }},
      {"system output", [](Facts& f) { f.defaultOutput = 8; }},
      {"capture", [](Facts& f) { f.capture = Capture::starting(); }},
      {"login", [](Facts& f) { f.loginEnabled = false; }},
  };
  for (const auto& [name, change] : misses) {
    Facts f = all;
    change(f);
    EXPECT_EQ(doneCount(f), 4) << name;
  }
  Facts unplugged = all;
  unplugged.device.reset();
  EXPECT_EQ(doneCount(unplugged), 3) << "chosen, capturing and login; layout and output need the device";
}

// The list still has five entries, but the login step is numbered 7 and leaves 5 and 6 free. With
// extra steps, number and position no longer agree, so a step must not be looked up by its number.
TEST(SetupChecklistSteps, ExtraStepsNumberTheLoginStepSeven) {
  const auto plain = steps(matching(), false);
  const auto extra = steps(matching(), true);
  std::vector<int> numbers;
  for (const Step& s : extra) numbers.push_back(s.number);
  EXPECT_EQ(numbers, (std::vector{1, 2, 3, 4, 7}));
  EXPECT_EQ(plain.back().number, 5);
}

TEST(SetupChecklistSteps, LoginErrorReplacesTheLoginText) {
  Facts f = matching();
  f.loginError = QStringLiteral("No se pudo cambiar el inicio automático: sin permiso");
  // The error takes the place of the usual description in the login step, so the reason for the
  // failure shows where the switch is.
  EXPECT_EQ(steps(f, false)[4].detail, *f.loginError);
}

// The total is passed in rather than fixed, which lets the same text serve the list of five and
// the longer one of seven.
TEST(SetupChecklistSteps, CounterText) {
  EXPECT_EQ(counterText(0, 5), QStringLiteral("0 de 5 listos"));
  EXPECT_EQ(counterText(5, 7), QStringLiteral("5 de 7 listos"));
}
