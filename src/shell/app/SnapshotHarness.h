#pragma once
// The screenshot harness: with the launch arguments "--snapshot <path>" it renders one window
// of the application off screen into a PNG file at that path and, one second later, ends the
// application with status 0. Without them it returns at once and changes nothing. The
// application calls it each time the main window comes on screen. Main thread only.
//
// Pictures: the main window, "--width" points wide (1820 by default) and 820 high, with the
// strips laid out without scrolling; "--bypass" switches the coordinator's bypass on first.
// The calibration wizard and the name-sheet pictures join here once those views exist.
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace ambio {
class AudioSystem;
class HandoffController;
class SpeakerStore;
}  // namespace ambio

namespace ambio::Snapshot {

// What the launch arguments ask for; none when they ask for no picture.
struct Request {
  QString path;
  QSize size;
  bool bypass = false;
};
std::optional<Request> requestFrom(const QStringList& arguments);

// Reads the application's launch arguments.
void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio);
void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio,
                    const QStringList& arguments);

}  // namespace ambio::Snapshot
