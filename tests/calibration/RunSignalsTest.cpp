/*
 * Runs a whole simulated calibration while a slot, called at each recorded change signal, reads
 * the calibrator back and notes any state that does not fit together. The faults are gathered as
 * text and judged once the run is over, along with a check that the run's fields were signalled at
 * all. The same recorder then covers applying the results.
 */
#include "RoomRunFixture.h"
#include "SignalRecorder.h"

namespace ambio::test {
namespace {

// A view redrawn at any signal of a whole run sees a calibrator that has finished each change.
TEST_F(RoomRun, EverySignalOfARunShowsAFinishedChange) {
  installRoom(roomRig(), "iface", 1);
  auto config = *store->config();
  for (auto& [speaker, setting] : config.settings)
    if (speaker != Speaker::L && speaker != Speaker::R) setting.channel = 0;
  store->setConfig(config);
  // Lets signals still queued from the setup go out before the recorder connects, so they are not
  // counted as the run's.
  QCoreApplication::processEvents();

  SignalRecorder recorder(*calibrator);
  std::vector<std::string> faults;
  recorder.onSignal = [&](const std::string& name) {
    const auto& c = *calibrator;
    const auto kind = c.phase().kind();
    if (kind == Phase::Kind::results) {
      // The expected selection is the first speaker whose result is ok; when none is ok, any
      // selection passes.
      const auto first = std::ranges::find_if(c.results(), &RoomCalibrator::SpeakerResult::ok);
      if (c.results().empty()) faults.push_back(name + ": results phase without results");
      else if (first != c.results().end() && c.selected() != first->speaker)
        faults.push_back(name + ": results shown before their selection");
    }
    if (kind == Phase::Kind::waitingForPosition && c.current())
      faults.push_back(name + ": a speaker playing while a point is waited for");
  };

  ASSERT_TRUE(runCalibration());
  ASSERT_EQ(calibrator->phase(), Phase::results());
  QCoreApplication::processEvents();
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(faults.empty()) << faults.front();
  for (const char* field : {"phase", "stage", "status", "busy", "position", "current", "done", "failed", "failure",
                            "donePositions", "lastResponse", "lastResponseSpeaker", "results", "selected", "levels",
                            "micLevelDb", "error", "notice"})
    EXPECT_GE(recorder.count(field), 1) << field;

  recorder.arrived.clear();
  calibrator->apply();
  EXPECT_TRUE(recorder.arrived.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(recorder.count("applied"), 1);
  EXPECT_EQ(recorder.count("hasBackup"), 1);
}

}  // namespace
}  // namespace ambio::test
