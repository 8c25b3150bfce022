#pragma once
// The screenshot harness: with the launch arguments "--snapshot <path>" it renders one window
// of the application off screen into a PNG file at that path and, one second later, ends the
// application: status 0 when the file was written, 1 (with the reason on standard error) when
// it was not. Without them it returns at once and changes nothing. The application calls it each
// time the main window comes on screen; it renders once per process. Main thread only.
//
// Pictures: the main window, "--width" points wide (1820 by default) and 820 high, with the
// strips laid out without scrolling; the calibration wizard (980 × 680) in the demo state named
// after "--calibration"; the new-calibration sheet (480 × 520) with "--profile-sheet", which wins.
// "--bypass" switches the coordinator's bypass on first, for every picture.
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ambio {
class AudioSystem;
class HandoffController;
class RoomCalibrator;
class SpeakerStore;
}  // namespace ambio

namespace ambio::Snapshot {

enum class Picture { mainWindow, calibration, profileSheet };

// What the launch arguments ask for; none when they ask for no picture.
struct Request {
  QString path{};
  Picture picture = Picture::mainWindow;
  QSize size{};
  bool bypass = false;
  // The value after "--calibration": a calibrator is made and put into this demo state even
  // when "--profile-sheet" wins the picture.
  std::optional<QString> stage{};
  // "--positions", only with a stage; stored into the calibration settings.
  std::optional<int> positions{};
  // "--knob": the volume-control assistant over the "levels" demo.
  bool knob = false;
};
std::optional<Request> requestFrom(const QStringList& arguments);

// The wizard's sheet belongs to a library the shell does not link: the application hands the
// harness the way to build it around a calibrator in a demo state.
using CalibrationPicture = std::function<QWidget*(std::unique_ptr<RoomCalibrator>, SpeakerStore&, AudioSystem&)>;
void setCalibrationPicture(CalibrationPicture make);

// Reads the application's launch arguments.
void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio);
void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio,
                    const QStringList& arguments);

// Tests run several pictures in one process.
void resetForTesting();

}  // namespace ambio::Snapshot
