#pragma once
// The change signals of a room calibration's published state, one per field of RoomCalibrator and
// named after it. A base of their own so that the calibrator's parts (RunProgress,
// MicrophoneSession, LevelAssistant, SubwooferAlignment) declare their fields against these
// signals without knowing the calibrator. The signals go out through the calibrator's
// ChangeBatch: together, in a later turn, once per field.
#include <QObject>

namespace ambio {

class CalibratorSignals : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void settingsChanged();
  void micCalChanged();
  void phaseChanged();
  void statusChanged();
  void errorChanged();
  void probeChanged();
  void busyChanged();
  void positionChanged();
  void currentChanged();
  void doneChanged();
  void failedChanged();
  void failureChanged();
  void lastResponseChanged();
  void lastResponseSpeakerChanged();
  void resultsChanged();
  void selectedChanged();
  void appliedChanged();
  void micLevelDbChanged();
  void countdownChanged();
  void stageChanged();
  void levelsChanged();
  void levelsCheckedChanged();
  void noticeChanged();
  void assistChanged();
  void subResultChanged();
  void subUseAltChanged();
  void donePositionsChanged();
  void hasBackupChanged();
  void knobCandidatesChanged();
  void subAlignTargetsChanged();
};

}  // namespace ambio
