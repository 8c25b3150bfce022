/*
 * Checks when the calibrator's change signals go out and how often: in a later turn of the event
 * loop, with several writes to a field in one turn merged into one signal. The tests share a
 * pattern: settle() drains what the setup queued, a SignalRecorder connects, an operation runs,
 * and another settle() delivers its signals. Besides single operations they cover a cancelled run,
 * values derived from the settings or the store, and a calibrator changed or destroyed before its
 * signals have all gone out.
 */
#include <QTemporaryDir>
#include <functional>

#include "CalibratorFixture.h"
#include "SignalRecorder.h"
#include "calibration/settings/CalibrationBackups.h"
#include "support/EventLoop.h"

namespace ambio::test {
namespace {

using Strings = std::vector<std::string>;

class CalibratorSignals : public CalibratorTest {
 public:
  // Runs `op` on a fresh calibrator; the signals it caused, sorted, once the loop has turned.
  Strings signalsOf(const std::function<void(RoomCalibrator&)>& op) {
    // A new calibrator for each call keeps the state left by one case from hiding a change in the
    // next. Its own start-up signals are drained before the recorder connects.
    makeCalibrator();
    settle();
    SignalRecorder recorder(*calibrator);
    op(*calibrator);
    EXPECT_TRUE(recorder.arrived.empty()) << "signals go out in a later turn, not inside the operation";
    settle();
    return recorder.sorted();
  }
};

TEST_F(CalibratorSignals, EveryFieldSetByAnOperationSignalsOnceInALaterTurn) {
  struct Case {
    const char* name;
    std::function<void(RoomCalibrator&)> op;
    Strings expected;
  };
  // The expected lists must be in alphabetical order, because they are compared with the
  // recorder's sorted list. The comparison is exact, so an extra signal fails a case just as a
  // missing one does.
  const Case cases[] = {
      {"select a speaker", [](RoomCalibrator& c) { c.setSelected(Speaker::C); }, {"selected"}},
      {"choose the alternative", [](RoomCalibrator& c) { c.setSubUseAlt(true); }, {"subUseAlt"}},
      {"edit a setting", [](RoomCalibrator& c) { c.editSettings([](auto& s) { s.levelDb = -30; }); }, {"settings"}},
      {"two writes in one turn",
       [](RoomCalibrator& c) {
         // Both calls change the settings before the loop turns. A signal for each would give
         // "settings" twice and fail the comparison.
         c.setCountdownSeconds(3);
         c.setLfePlus10(false);
       },
       {"settings"}},
      {"forget the microphone calibration", [](RoomCalibrator& c) { c.clearMicCalibration(); }, {"micCal", "settings"}},
      {"unreadable microphone calibration", [](RoomCalibrator& c) { c.loadMicCalibration("/nonexistent/mic.txt"); },
       {"error"}},
      {"reset", [](RoomCalibrator& c) { c.reset(); }, {"applied", "phase", "results"}},
      {"a level table, one far above the other",
       [](RoomCalibrator& c) { showLevelTable(c, {{Speaker::L, 0}, {Speaker::R, 10}}, true); },
       {"knobCandidates", "levels", "levelsChecked", "phase", "stage"}},
      {"a subwoofer result", [](RoomCalibrator& c) { showSubResult(c, std::nullopt, true); },
       {"phase", "stage", "subResult", "subUseAlt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(signalsOf(c.op), c.expected) << c.name;
}

// cancel() ends the run at once; the run's job, woken with the cancellation, then leaves through
// its failure path, which runs finish() again and publishes the phase and status once more.
TEST_F(CalibratorSignals, ARunStartedAndCancelledSignalsWhatItChangedThenWhatItsJobSetsOnTheWayOut) {
  makeCalibrator();
  settle();
  SignalRecorder recorder(*calibrator);
  calibrator->start();
  // No loop turn lies between start() and cancel(), so the changes of both go out in the same
  // batch, and a field touched by both still counts once below.
  calibrator->cancel();
  EXPECT_TRUE(recorder.arrived.empty()) << "signals go out in a later turn, not inside the operation";
  // The turn after the operations: the calibrator's own queued batch, before the job wakes.
  QCoreApplication::sendPostedEvents(calibrator.get(), QEvent::MetaCall);
  for (const char* field : {"phase", "busy", "status", "current", "error", "notice", "applied", "levels", "results",
                            "done", "failed", "failure", "lastResponse", "lastResponseSpeaker", "donePositions",
                            "countdown"})
    EXPECT_EQ(recorder.count(field), 1) << field;

  // Four of the names expected next (busy, current, phase, status) were already counted in the
  // first batch; without clearing they would appear twice.
  recorder.arrived.clear();
  settle();
  EXPECT_EQ(recorder.sorted(), (Strings{"busy", "current", "micLevelDb", "phase", "status"}));
  EXPECT_EQ(calibrator->phase(), RoomCalibrator::Phase::setup());
  EXPECT_FALSE(calibrator->busy());
}

TEST_F(CalibratorSignals, KnobCandidatesSignalOnlyWhenTheListChanges) {
  // R is 10 dB above L, so R is the one speaker to turn down and the list has a single entry.
  showLevelTable(*calibrator, {{Speaker::L, 0}, {Speaker::R, 10}});
  settle();
  ASSERT_EQ(calibrator->knobCandidates().size(), 1u);
  SignalRecorder recorder(*calibrator);

  calibrator->setNoKnob(Speaker::L, true);  // L needs no cut: not a candidate either way
  settle();
  // The edit reaches the settings, yet the list derived from them still holds just R, so only
  // "settings" is signalled.
  EXPECT_EQ(recorder.count("knobCandidates"), 0);
  EXPECT_EQ(recorder.count("settings"), 1);

  calibrator->setNoKnob(Speaker::R, true);
  settle();
  EXPECT_EQ(recorder.count("knobCandidates"), 1);
  EXPECT_TRUE(calibrator->knobCandidates().empty());

  // The count stays at the 1 left by the previous step: this edit changes the settings while the
  // candidate list remains empty.
  calibrator->editSettings([](auto& s) { s.maxBands = 4; });
  settle();
  EXPECT_EQ(recorder.count("knobCandidates"), 1);
}

TEST_F(CalibratorSignals, SubwooferTargetsAndBackupFollowTheStore) {
  settle();
  ASSERT_TRUE(calibrator->subAlignTargets());
  SignalRecorder recorder(*calibrator);

  SpeakerConfig trimmed = *store->config();
  trimmed.settings[Speaker::L].trimDb = -3;
  store->setConfig(trimmed);
  settle();
  EXPECT_TRUE(recorder.arrived.empty()) << "a trim changes neither the targets nor the backup";

  // hasBackup() can turn true below only if this key, made from "iface" and the active profile, is
  // the one the calibrator looks up.
  CalibrationBackups::store(defaults, CalibrationBackups::keyFor("iface", store->activeProfileID()), trimmed);
  SpeakerConfig noSub = trimmed;
  // Channel 0 takes the subwoofer out of use, which ends the alignment targets that the test
  // required at its start.
  noSub.settings[Speaker::LFE].channel = 0;
  store->setConfig(noSub);
  settle();
  EXPECT_EQ(recorder.sorted(), (Strings{"hasBackup", "subAlignTargets"}));
  EXPECT_FALSE(calibrator->subAlignTargets());
  EXPECT_TRUE(calibrator->hasBackup());
}

TEST_F(CalibratorSignals, ASlotThatChangesTheCalibratorIsHeardInTheNextTurn) {
  settle();
  SignalRecorder recorder(*calibrator);
  // The hook changes a second field while the first one's signal is being delivered. The name
  // check keeps it from writing again when "subUseAlt" arrives. `arrived` is compared unsorted
  // because the order matters here.
  recorder.onSignal = [&](const std::string& name) {
    if (name == "selected") calibrator->setSubUseAlt(true);
  };
  calibrator->setSelected(Speaker::R);
  settle();
  EXPECT_EQ(recorder.arrived, (Strings{"selected", "subUseAlt"}));
}

TEST_F(CalibratorSignals, ACalibratorDestroyedBeforeItsSignalsGoOutSendsNone) {
  settle();
  SignalRecorder recorder(*calibrator);
  calibrator->setSelected(Speaker::R);
  // Destroys the calibrator while the signal for the new selection is still waiting; the recorder
  // outlives it and must hear nothing.
  calibrator.reset();
  settle();
  EXPECT_TRUE(recorder.arrived.empty());

  // A slot may close the sheet that owns the calibrator: the remaining signals are dropped.
  makeCalibrator();
  settle();
  SignalRecorder closing(*calibrator);
  // `calibrator.reset()` destroys the object through its smart pointer, from inside one of its own
  // signals, whereas `calibrator->reset()` below is the calibrator's operation that causes the
  // signals.
  closing.onSignal = [&](const std::string&) { calibrator.reset(); };
  calibrator->reset();
  settle();
  // On a fresh calibrator reset() signals three fields, as the case table above expects: applied,
  // phase and results. The slot destroys the calibrator at the first, so 1 arrives instead of 3.
  EXPECT_EQ(closing.arrived.size(), 1u);
}

}  // namespace
}  // namespace ambio::test
