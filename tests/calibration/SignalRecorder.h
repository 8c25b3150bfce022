/*
 * Connects one lambda to each signal of a fixed name table, so that tests can compare what a
 * calibrator signalled with plain strings. A signal first adds its name to the public list and
 * then calls the optional hook, which therefore already finds that signal listed. Tests clear the
 * list between steps and read it as counts, as a sorted copy or in arrival order.
 */
#pragma once
// Records the calibrator's change signals by name, in the order they arrive.
#include <QObject>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calibration/RoomCalibrator.h"

namespace ambio::test {

using ChangeSignal = void (RoomCalibrator::*)();

// The table is built on the first call and shared by all recorders. A signal without an entry here
// is not heard, so even a comparison with an exact list would not notice it.
inline const std::vector<std::pair<std::string, ChangeSignal>>& changeSignals() {
  static const std::vector<std::pair<std::string, ChangeSignal>> all = {
      {"settings", &RoomCalibrator::settingsChanged},
      {"micCal", &RoomCalibrator::micCalChanged},
      {"phase", &RoomCalibrator::phaseChanged},
      {"status", &RoomCalibrator::statusChanged},
      {"error", &RoomCalibrator::errorChanged},
      {"probe", &RoomCalibrator::probeChanged},
      {"busy", &RoomCalibrator::busyChanged},
      {"position", &RoomCalibrator::positionChanged},
      {"current", &RoomCalibrator::currentChanged},
      {"done", &RoomCalibrator::doneChanged},
      {"failed", &RoomCalibrator::failedChanged},
      {"failure", &RoomCalibrator::failureChanged},
      {"lastResponse", &RoomCalibrator::lastResponseChanged},
      {"lastResponseSpeaker", &RoomCalibrator::lastResponseSpeakerChanged},
      {"results", &RoomCalibrator::resultsChanged},
      {"selected", &RoomCalibrator::selectedChanged},
      {"applied", &RoomCalibrator::appliedChanged},
      {"micLevelDb", &RoomCalibrator::micLevelDbChanged},
      {"countdown", &RoomCalibrator::countdownChanged},
      {"stage", &RoomCalibrator::stageChanged},
      {"levels", &RoomCalibrator::levelsChanged},
      {"levelsChecked", &RoomCalibrator::levelsCheckedChanged},
      {"notice", &RoomCalibrator::noticeChanged},
      {"assist", &RoomCalibrator::assistChanged},
      {"subResult", &RoomCalibrator::subResultChanged},
      {"subUseAlt", &RoomCalibrator::subUseAltChanged},
      {"donePositions", &RoomCalibrator::donePositionsChanged},
      {"hasBackup", &RoomCalibrator::hasBackupChanged},
      {"knobCandidates", &RoomCalibrator::knobCandidatesChanged},
      {"subAlignTargets", &RoomCalibrator::subAlignTargetsChanged},
  };
  return all;
}

class SignalRecorder {
 public:
  // The reference is used only to connect and is not kept, so the calibrator may be destroyed
  // first. Capturing `this` is sound because the QObject member makes a recorder neither copyable
  // nor movable.
  explicit SignalRecorder(RoomCalibrator& calibrator) {
    for (const auto& [name, signal] : changeSignals())
      QObject::connect(&calibrator, signal, &context_, [this, name] {
        arrived.push_back(name);
        if (onSignal) onSignal(name);
      });
  }
  int count(const std::string& name) const { return static_cast<int>(std::ranges::count(arrived, name)); }
  // Sorts a copy, leaving `arrived` in arrival order. Duplicates stay, so a signal sent twice does
  // not match a list naming it once.
  std::vector<std::string> sorted() const {
    auto list = arrived;
    std::ranges::sort(list);
    return list;
  }

  std::vector<std::string> arrived;
  std::function<void(const std::string&)> onSignal;

 private:
  // Declared last and so destroyed first, while `arrived` and `onSignal` still exist.
  QObject context_;  // ends the connections with the recorder
};

}  // namespace ambio::test
