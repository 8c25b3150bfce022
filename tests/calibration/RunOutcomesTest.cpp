// How a run ends in the simulated room: applying its results (once, after a backup, onto the
// configuration as it stands after the plug-in states were saved), a sweep lost at one point, a
// dead speaker left out and shown failed, applying levels when none was heard, a run where every
// measurement fails, a microphone that stops or is unplugged, and a run cancelled during its
// analysis.
#include "RoomRunFixture.h"
#include "calibration/settings/CalibrationBackups.h"
#include "calibration/settings/CalibrationText.h"
#include "calibration/signal/CalibrationResults.h"

namespace ambio::test {
namespace {

const QString kUnheard = QString::fromUtf8("No se oyó en el micrófono: revisa el altavoz, el cable o su amplificador.");

hw::Rig::Fault deadChannel(int channel) {
  hw::Rig::Fault f;
  f.kind = hw::Rig::FaultKind::deadChannel;
  f.channels = {channel};
  return f;
}

// A result as figures: its bands' identities are new at every computation.
RoomCalibrator::SpeakerResult figures(RoomCalibrator::SpeakerResult result) {
  for (auto& band : result.bands) band.id = QUuid();
  return result;
}

// Only the given speakers keep their channels, so a run measures just them.
void keepOnly(SpeakerStore& store, std::initializer_list<Speaker> speakers) {
  auto config = *store.config();
  for (auto& [speaker, setting] : config.settings)
    if (std::ranges::find(speakers, speaker) == speakers.end()) setting.channel = 0;
  store.setConfig(config);
}

// Plays the user up to the run's analysis and does `act` while it computes. The analysis of a
// speaker or two can start and end within one step of the hand-run hardware, between two looks
// at the phase, so `act` runs in the turn where the phase's subscription reports the analysis, as
// a view showing the phase would see it: the computation's result is handed back behind that.
bool actWhileAnalyzing(RoomRun& run, const std::function<void()>& act) {
  const auto& calibrator = *run.calibrator;
  bool acted = false;
  const auto watch = calibrator.phasePublished().subscribe(nullptr, [&](const Phase& phase) {
    if (acted || phase != Phase::analyzing() || calibrator.phase() != Phase::analyzing()) return;
    acted = true;
    act();
  });
  return run.pumpUntil([&] { return acted; }, 120, [&] { run.playTheUser(); });
}

TEST_F(RoomRun, ApplyWritesTheHeardSpeakersOnceAfterABackup) {
  auto rig = roomRig();
  rig.faults.push_back(deadChannel(2));
  installRoom(std::move(rig), "iface", 1);
  keepOnly(*store, {Speaker::L, Speaker::R, Speaker::C});
  auto config = *store->config();
  auto& l = config.settings[Speaker::L];
  l.mute = true;
  l.invert = true;
  l.eqEnabled = false;
  PluginSlot slot;
  slot.state = QByteArray("before");
  l.plugins = {slot};
  config.settings[Speaker::R].trimDb = -7;
  config.settings[Speaker::R].delayMs = 3;
  store->setConfig(config);
  const SpeakerConfig beforeApply = *store->config();
  // The coordinator saves the effects' states into the store when a backup is taken.
  onPluginSave = [&] {
    auto saved = *store->config();
    saved.settings[Speaker::L].plugins[0].state = QByteArray("saved");
    store->setConfig(saved);
  };

  ASSERT_TRUE(runCalibration());
  ASSERT_EQ(calibrator->phase(), Phase::results());
  const auto& dead = result(Speaker::R);
  EXPECT_FALSE(dead.ok);
  EXPECT_EQ(dead.warnings, std::vector<QString>{kUnheard});
  ASSERT_TRUE(result(Speaker::L).ok);

  calibrator->apply();
  EXPECT_TRUE(calibrator->applied());
  EXPECT_EQ(pluginSaves, 1);
  const auto& after = store->config()->settings;
  const auto& applied = after.at(Speaker::L);
  EXPECT_EQ(applied.trimDb, result(Speaker::L).trimDb);
  EXPECT_EQ(applied.delayMs, result(Speaker::L).delayMs);
  EXPECT_EQ(applied.eq, result(Speaker::L).bands);
  EXPECT_TRUE(applied.eqEnabled);
  EXPECT_TRUE(applied.mute);
  EXPECT_TRUE(applied.invert);
  EXPECT_EQ(applied.channel, 1);
  ASSERT_EQ(applied.plugins.size(), 1u);
  EXPECT_EQ(applied.plugins[0].state, QByteArray("saved")) << "the states saved for the backup are kept";
  EXPECT_EQ(after.at(Speaker::R), beforeApply.settings.at(Speaker::R)) << "a speaker not heard stays as it was";
  EXPECT_EQ(store->config()->targetCurve, calibrator->settings().target);
  const auto backups = CalibrationBackups::load(defaults).backups;
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_FALSE(backups.begin()->second.settings.at(Speaker::L).eqEnabled);

  calibrator->apply();
  EXPECT_EQ(pluginSaves, 1) << "applied once: no second backup of the calibrated settings";
  EXPECT_FALSE(CalibrationBackups::load(defaults).backups.begin()->second.settings.at(Speaker::L).eqEnabled);
  calibrator->restoreBackup();
  EXPECT_FALSE(store->config()->settings.at(Speaker::L).eqEnabled);
  EXPECT_FALSE(calibrator->applied());
}

// Ls's sweep at point 1 is lost (its amplifier silent for that one sweep), as a loaded machine
// lost one: Ls is shown failed there, its results come from points 2 and 3 without an arrival (only
// point 1 is timed against the reference), so applying keeps its delay; nothing of the lost
// capture reaches any figure, its own or another speaker's.
TEST_F(RoomRun, ALostSweepIsLeftOutOfEveryResultAndItsSpeakerKeepsItsDelay) {
  installRoom(roomRig(), "mic-usb", 3);
  const std::vector order{Speaker(Speaker::L), Speaker(Speaker::R), Speaker(Speaker::C), Speaker(Speaker::Ls)};
  keepOnly(*store, {Speaker::L, Speaker::R, Speaker::C, Speaker::Ls});
  auto config = *store->config();
  config.settings[Speaker::Ls].delayMs = 1.7;
  store->setConfig(config);
  bool silenced = false;
  bool shownFailed = false;
  onStep = [&] {
    const auto& c = *calibrator;
    const bool atPoint1 = c.stage() == RoomCalibrator::Stage::frequency && c.position() == 1;
    const bool silence = atPoint1 && c.current() == Speaker::Ls;
    if (silence != silenced) world->setSpeakerVolume(5, silence ? -120 : 0);
    silenced = silence;
    shownFailed = shownFailed || (atPoint1 && c.failed().contains(Speaker::Ls));
  };
  ASSERT_TRUE(runCalibration());
  ASSERT_EQ(calibrator->phase(), Phase::results()) << calibrator->error().value_or(QString()).toStdString();
  ASSERT_TRUE(calibrator->captures().contains(Speaker::Ls));
  const auto& lsCaptures = calibrator->captures().at(Speaker::Ls);
  ASSERT_EQ(lsCaptures.size(), 3u);
  ASSERT_FALSE(isUsable(lsCaptures[0])) << "the sweep at point 1 was lost";
  EXPECT_TRUE(shownFailed);

  const auto& ls = result(Speaker::Ls);
  EXPECT_TRUE(ls.ok) << "heard at points 2 and 3";
  EXPECT_FALSE(ls.delayMs);
  EXPECT_FALSE(ls.distanceM);
  EXPECT_EQ(std::ranges::count(ls.warnings, arrivalNotMeasured()), 1);

  // Every figure is that of the same captures without the lost one.
  auto absent = calibrator->captures();
  absent[Speaker::Ls].erase(absent[Speaker::Ls].begin());
  const auto expected =
      CalibrationResults::compute(absent, order, calibrator->settings(), CalibrationResults::ArrivalBase::timingReference);
  ASSERT_EQ(calibrator->results().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(figures(calibrator->results()[i]), figures(expected[i])) << expected[i].speaker.rawValue().toStdString();
  // R, the farthest, stays the one the others line up with.
  for (const auto& t : kMains)
    if (t.speaker != Speaker::Ls && t.speaker != Speaker::Rs) {
      SCOPED_TRACE(t.speaker.rawValue().toStdString());
      ASSERT_TRUE(result(t.speaker).delayMs);
      EXPECT_NEAR(*result(t.speaker).delayMs, (kLatestM - t.distanceM) / kMetresPerMs, 0.1);
    }

  calibrator->apply();
  const auto& applied = store->config()->settings;
  EXPECT_EQ(applied.at(Speaker::Ls).delayMs, 1.7) << "a delay not measured is kept";
  EXPECT_EQ(applied.at(Speaker::Ls).trimDb, ls.trimDb);
  EXPECT_EQ(applied.at(Speaker::Ls).eq, ls.bands);
  EXPECT_EQ(applied.at(Speaker::L).delayMs, result(Speaker::L).delayMs);
}

TEST_F(RoomRun, ARunWhereEveryMeasurementFailsEndsWithTheLastFailure) {
  auto rig = roomRig();
  hw::Rig::Fault unsynchronised;
  unsynchronised.call = "translateTime";
  unsynchronised.device = "mic-usb";
  rig.faults.push_back(unsynchronised);
  installRoom(std::move(rig), "mic-usb", 3);
  keepOnly(*store, {Speaker::L, Speaker::R});
  ASSERT_TRUE(runCalibration());
  EXPECT_EQ(calibrator->phase(), Phase::setup());
  EXPECT_EQ(calibrator->error(),
            std::optional<QString>(QString::fromUtf8("No se pudo sincronizar el micrófono con la interfaz.")));
  EXPECT_TRUE(calibrator->donePositions().empty()) << "nothing was measured at point 1: the run ends there";
  EXPECT_TRUE(calibrator->captures().empty());
  EXPECT_TRUE(calibrator->results().empty());
  EXPECT_FALSE(engine->isMeasuring());
}

TEST_F(RoomRun, AMicrophoneThatStopsEndsTheRunAtThePointWhereItStopped) {
  const QString stopped = QString::fromUtf8("El micrófono dejó de grabar.");
  struct Case {
    const char* name;
    int point;  // where the microphone is found stopped
  };
  for (const auto& c : {Case{"stopped at 60 s while the user reads the levels", 1},
                        Case{"stopped while the user moves it to point 2", 2}}) {
    SCOPED_TRACE(c.name);
    auto rig = roomRig();
    if (c.point == 1) {
      hw::Rig::Fault stops;
      stops.kind = hw::Rig::FaultKind::microphoneStops;
      stops.device = "mic-usb";
      stops.atSeconds = 60;
      rig.faults.push_back(stops);
    }
    installRoom(std::move(rig), "mic-usb", 3);
    int lastAsked = 0;
    std::vector<std::string> shownAsMeasured;
    const auto user = [&] {
      const auto phase = calibrator->phase();
      if (phase.kind() == Phase::Kind::waitingForPosition) {
        lastAsked = std::max(lastAsked, phase.point());
        if (c.point == 2 && phase.point() == 2) world->stopMicrophone("mic-usb");
        calibrator->confirmPosition();
      }
      if (phase.kind() == Phase::Kind::levels && Clock::nowNs() > Clock::fromSeconds(61))
        calibrator->chooseLevels(RoomCalibrator::LevelChoice::proceed);
      // At the point where it stopped, no speaker is ever shown as measured.
      if (calibrator->stage() == RoomCalibrator::Stage::frequency && calibrator->position() == c.point &&
          calibrator->phase() == Phase::running())
        for (const Speaker s : calibrator->done())
          if (!calibrator->failed().contains(s)) shownAsMeasured.push_back(s.rawValue().toStdString());
    };
    calibrator->start();
    ASSERT_TRUE(pumpUntil([&] { return !calibrator->busy() && calibrator->phase() == Phase::setup(); }, 900, user));
    EXPECT_EQ(calibrator->error(), std::optional<QString>(stopped));
    EXPECT_EQ(lastAsked, c.point) << "the user is not asked to move the microphone again";
    std::set<int> before;
    for (int p = 1; p < c.point; ++p) before.insert(p);
    EXPECT_EQ(calibrator->donePositions(), before);
    EXPECT_TRUE(shownAsMeasured.empty()) << shownAsMeasured.front();
    EXPECT_EQ(calibrator->failed().size(), 6u);
    EXPECT_EQ(calibrator->failure(), std::optional<QString>(stopped));
    EXPECT_TRUE(calibrator->results().empty());
    EXPECT_FALSE(engine->isMeasuring());
  }
}

// With every level row failed there are no trims to apply: "Aplicar solo niveles" says so and
// ends the run, never "Niveles aplicados…", and takes no backup that would replace the one that
// undoes the last calibration.
TEST_F(RoomRun, ApplyingLevelsWhenNoneWasHeardWritesNothingAndSaysSo) {
  auto rig = roomRig();
  rig.faults.push_back(deadChannel(1));
  rig.faults.push_back(deadChannel(2));
  installRoom(std::move(rig), "iface", 1);
  keepOnly(*store, {Speaker::L, Speaker::R});
  const SpeakerConfig before = *store->config();
  calibrator->start();
  const auto confirm = [&] {
    if (calibrator->phase().kind() == Phase::Kind::waitingForPosition) calibrator->confirmPosition();
  };
  ASSERT_TRUE(pumpUntil([&] { return calibrator->phase() == Phase::levels(); }, 300, confirm));
  ASSERT_EQ(calibrator->levels().size(), 2u);
  EXPECT_TRUE(std::ranges::none_of(calibrator->levels(), &RoomCalibrator::LevelResult::ok));

  calibrator->chooseLevels(RoomCalibrator::LevelChoice::applyOnly);
  ASSERT_TRUE(pumpUntil([&] { return !calibrator->busy(); }, 30));
  EXPECT_EQ(calibrator->phase(), Phase::setup());
  EXPECT_EQ(calibrator->error(), std::optional<QString>(noLevelApplied()));
  EXPECT_FALSE(calibrator->notice());
  EXPECT_EQ(pluginSaves, 0);
  EXPECT_TRUE(CalibrationBackups::load(defaults).backups.empty());
  EXPECT_EQ(*store->config(), before);
  EXPECT_FALSE(engine->isMeasuring());
}

// A microphone unplugged mid-run ends the run at once with the sentence for a microphone that
// stopped: not "No se pudo sincronizar…" for every speaker, nor the rest of the point.
TEST_F(RoomRun, AMicrophoneUnpluggedEndsTheRunAtOnce) {
  struct Case {
    const char* name;
    RoomCalibrator::Stage stage;
  };
  for (const auto& c : {Case{"during the level pass", RoomCalibrator::Stage::level},
                        Case{"during the frequency pass", RoomCalibrator::Stage::frequency}}) {
    SCOPED_TRACE(c.name);
    installRoom(roomRig(), "mic-usb", 3);
    keepOnly(*store, {Speaker::L, Speaker::R, Speaker::C});
    std::optional<Clock::HostNs> unplugged;
    std::set<Speaker> measuredAfter;
    onStep = [&] {
      const auto& cal = *calibrator;
      if (unplugged && cal.current()) measuredAfter.insert(*cal.current());
      if (!unplugged && cal.stage() == c.stage && cal.current() == Speaker::R && cal.phase() == Phase::running()) {
        world->vanishDevice("mic-usb");
        unplugged = Clock::nowNs();
      }
    };
    ASSERT_TRUE(runCalibration());
    ASSERT_TRUE(unplugged);
    EXPECT_EQ(calibrator->phase(), Phase::setup());
    EXPECT_EQ(calibrator->error(), std::optional<QString>(QString::fromUtf8("El micrófono dejó de grabar.")));
    EXPECT_LT(Clock::nowNs() - *unplugged, Clock::fromSeconds(1)) << "not at the end of a recording's deadline";
    EXPECT_EQ(measuredAfter, (std::set<Speaker>{Speaker::R})) << "no other speaker is measured";
    EXPECT_TRUE(calibrator->results().empty());
    EXPECT_FALSE(engine->isMeasuring());
  }
}

TEST_F(RoomRun, ADeadChannelIsShownFailedAndNeverAsMeasured) {
  auto rig = roomRig();
  rig.faults.push_back(deadChannel(2));
  installRoom(std::move(rig), "iface", 2);
  keepOnly(*store, {Speaker::L, Speaker::R, Speaker::C});
  // What the chips and the map are given each time the run has finished a speaker.
  std::set<std::pair<int, std::string>> shown;  // (stage, "R failed" / "L measured")
  std::set<QString> reasons;
  onStep = [&] {
    const auto& c = *calibrator;
    for (const Speaker s : c.done())
      shown.insert({static_cast<int>(c.stage()), s.rawValue().toStdString() + (c.failed().contains(s) ? " failed" : " measured")});
    if (c.failure()) reasons.insert(*c.failure());
    for (const Speaker s : c.failed())
      EXPECT_TRUE(c.done().contains(s)) << "a failed speaker is finished too";
  };
  ASSERT_TRUE(runCalibration());
  ASSERT_EQ(calibrator->phase(), Phase::results());
  for (const int stage : {static_cast<int>(RoomCalibrator::Stage::level), static_cast<int>(RoomCalibrator::Stage::frequency)}) {
    SCOPED_TRACE(stage);
    EXPECT_TRUE(shown.contains({stage, "R failed"}));
    EXPECT_FALSE(shown.contains({stage, "R measured"}));
    EXPECT_TRUE(shown.contains({stage, "L measured"}));
    EXPECT_FALSE(shown.contains({stage, "L failed"}));
  }
  EXPECT_FALSE(reasons.empty()) << "the failure's message is published";
  EXPECT_FALSE(result(Speaker::R).ok);
}

TEST_F(RoomRun, AnAnalysisCancelledByANewRunWritesNothingIntoIt) {
  installRoom(roomRig(), "iface", 1);
  keepOnly(*store, {Speaker::L});
  calibrator->start();
  ASSERT_TRUE(actWhileAnalyzing(*this, [&] {
    EXPECT_EQ(calibrator->status(), QString::fromUtf8("Calculando EQ, niveles y retardos…"));
    EXPECT_FALSE(calibrator->busy());
    calibrator->cancel();
    EXPECT_EQ(calibrator->phase(), Phase::setup());
    calibrator->start();
  }));
  ASSERT_TRUE(pumpUntil([&] { return waitingAt1(); }, 30));
  pumpFor(3);
  EXPECT_TRUE(waitingAt1()) << "the old run's results and phase stay out of the new run";
  EXPECT_TRUE(calibrator->results().empty());
  calibrator->cancel();

  // Cancelled without a new run, the results still arrive once computed.
  calibrator->start();
  ASSERT_TRUE(actWhileAnalyzing(*this, [&] { calibrator->cancel(); }));
  ASSERT_TRUE(pumpUntil([&] { return calibrator->phase() == Phase::results(); }, 30));
  EXPECT_EQ(calibrator->results().size(), 1u);

  // Cancel on the results keeps them: the user leaves the wizard and finds them again.
  calibrator->cancel();
  EXPECT_EQ(calibrator->phase(), Phase::results());
  EXPECT_EQ(calibrator->results().size(), 1u);
  pumpFor(1);
  EXPECT_EQ(calibrator->phase(), Phase::results());
}

}  // namespace
}  // namespace ambio::test
