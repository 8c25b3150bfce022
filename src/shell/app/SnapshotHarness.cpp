/*
 * Renders one window of the application into a PNG and then ends the process. requestFrom turns
 * the launch arguments into a Request, runIfRequested builds the matching widget tree under a
 * hidden window, and a one-shot timer hands that window to capture, which saves it and sets the
 * exit status. Two pieces of state outlive a call: the flag that allows one picture per process,
 * and the function that builds the calibration sheet. That function must be set before
 * runIfRequested, or a calibration request ends up showing the main window.
 */
#include "shell/app/SnapshotHarness.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "audio/AudioSystem.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "calibration/signal/SubAlign.h"
#include "platform/time/ClockTimer.h"
#include "shell/MainView.h"
#include "shell/app/LoginItem.h"
#include "shell/app/SnapshotDemo.h"
#include "shell/sheets/ProfileCalls.h"
#include "shell/sheets/ProfileSheet.h"

namespace ambio::Snapshot {
namespace {

constexpr int kDefaultWidth = 1820;
constexpr int kMainHeight = 820;
// Wider than any screen the picture could stand for; past it a picture costs gigabytes.
constexpr double kMaxWidth = 16384;
const QSize kCalibrationSize(980, 680);
const QSize kProfileSheetSize(480, 520);
constexpr double kCaptureDelaySeconds = 1.0;

// The argument right after the first occurrence of name, when there is one.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& name) {
  // The next argument is taken as it stands, even when it looks like an option: "--snapshot
  // --bypass" gives the path "--bypass", and requestFrom still finds the bypass switch too.
  const auto at = arguments.indexOf(name);
  if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
  return arguments[at + 1];
}

int widthFrom(const QStringList& arguments) {
  const auto value = valueAfter(arguments, QStringLiteral("--width"));
  if (!value) return kDefaultWidth;
  bool ok = false;
  const double points = value->toDouble(&ok);
  // NaN fails both comparisons, so it falls back like the infinities and nonsense widths.
  if (!ok || !(points >= 1 && points <= kMaxWidth)) return kDefaultWidth;
  // The range check above keeps this cast defined; it drops the fraction, so 1200.7 becomes 1200.
  return static_cast<int>(points);
}

std::optional<int> positionsFrom(const QStringList& arguments) {
  const auto value = valueAfter(arguments, QStringLiteral("--positions"));
  if (!value) return std::nullopt;
  bool ok = false;
  const int positions = value->toInt(&ok, 10);  // refuses what does not fit an int
  if (!ok) return std::nullopt;
  return positions;
}

// A function-local static exists from its first use, so the setter works at any point of start-up.
// Until it is called the function is empty, which buildPicture tests before calling it.
CalibrationPicture& calibrationPicture() {
  static CalibrationPicture make;
  return make;
}

// One picture per process: the application ends after it.
bool ran = false;

std::vector<Speaker> demoSpeakers(const SpeakerStore& speakers) {
  if (!speakers.config()) return {};
  const auto list = speakers.config()->layout.speakers();
  return {list.begin(), list.end()};
}

void putIntoDemoState(RoomCalibrator& cal, const Request& request, const std::vector<Speaker>& speakers) {
  // The positions are stored first because the measuring demo below reads them back from the
  // settings.
  if (request.positions) cal.editSettings([&](auto& s) { s.positions = *request.positions; });
  const QString& stage = *request.stage;
  // The measuring demo gets the first say on the stage name; the names below are compared only
  // when it returns nothing. A name that matches nowhere leaves the calibrator as constructed,
  // apart from the positions.
  if (const auto measuring = SnapshotDemo::measuring(stage, speakers, cal.settings().positions)) {
    SnapshotDemo::previewMeasuring(cal, *measuring);
  } else if (stage == QLatin1String("levels")) {
    SnapshotDemo::previewLevels(cal, SnapshotDemo::levels(speakers), true);
    if (request.knob) SnapshotDemo::previewKnob(cal, SnapshotDemo::knobIndex, SnapshotDemo::knobLiveExcessDb);
  } else if (stage == QLatin1String("sub")) {
    SnapshotDemo::previewSub(cal, SubAlign::demo(SnapshotDemo::subLatencyMs), false);
  } else if (stage == QLatin1String("sublate")) {
    SnapshotDemo::previewSub(cal, SubAlign::demo(SnapshotDemo::subLateLatencyMs), true);
  }
}

// Both objects are children of the window, so deleting the window in capture frees them as well.
QWidget* mainWindowPicture(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio, QWidget* window) {
  auto* login = new LoginItem(window);
  auto* view = new MainView(SharedObjects{&devices, &speakers, &audio, login}, window);
  view->setScrollStrips(false);
  return view;
}

// The off-screen window holding the picture, far outside every screen.
QWidget* pictureWindow(QWidget* picture, QWidget* window, QSize size) {
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picture);
  // The fixed size decides what capture grabs, so it comes from the request and not from the
  // content's size hint.
  window->setFixedSize(size);
  window->move(-20000, -20000);
  return window;
}

// The new-calibration sheet without a device, as the calibrations menu opens it.
QWidget* profileSheetPicture(SpeakerStore& speakers, AudioSystem& audio, QWidget* window) {
  auto* sheet = new ProfileSheet(ProfileSheet::Mode::create(), std::nullopt,
                                 std::make_shared<ProfileCalls>(speakers, &audio), window);
  // setParent leaves a widget hidden, so this has to happen before runIfRequested shows the window
  // and its children with it.
  sheet->setParent(window, Qt::Widget);  // only the picture's content, not a window of its own
  return sheet;
}

QWidget* buildPicture(const Request& request, HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio,
                      QWidget* window) {
  QWidget* calibration = nullptr;
  if (request.stage) {
    // The calibrator belongs to this block until it is moved into the sheet's builder. When the
    // profile sheet wins, or no builder is set, it is destroyed at the end of the block, after
    // having gone through its demo state.
    auto cal = std::make_unique<RoomCalibrator>(audio, speakers);
    putIntoDemoState(*cal, request, demoSpeakers(speakers));
    if (request.picture == Picture::calibration && calibrationPicture()) {
      calibration = calibrationPicture()(std::move(cal), speakers, audio);
    }
  }
  if (request.picture == Picture::profileSheet) return profileSheetPicture(speakers, audio, window);
  if (calibration) {
    // A sheet is a window of its own; here it is only the picture's content.
    calibration->setParent(window, Qt::Widget);
    return calibration;
  }
  // Also reached when a calibration was asked for but no sheet came back; the window then keeps
  // the calibration size.
  return mainWindowPicture(devices, speakers, audio, window);
}

void capture(QWidget* window, const QString& path) {
  // grab works at the window's device pixel ratio: at ratio 2 a 480 × 520 window gives an image of
  // 960 × 1040 pixels.
  const bool written = window->grab().toImage().save(path, "PNG");
  // Deferred, because capture runs inside a timer callback that has this very window as its
  // context.
  window->deleteLater();
  if (!written) std::fprintf(stderr, "tessaro-ambio: could not write the picture to %s\n", qPrintable(path));
  QCoreApplication::exit(written ? 0 : 1);
}

}  // namespace

std::optional<Request> requestFrom(const QStringList& arguments) {
  const auto path = valueAfter(arguments, QStringLiteral("--snapshot"));
  if (!path) return std::nullopt;
  // The width applies to the main window only; the branches below replace the whole size.
  Request request{.path = *path, .size = QSize(widthFrom(arguments), kMainHeight),
                  .bypass = arguments.contains(QStringLiteral("--bypass"))};
  // "--calibration" as the last argument has no value, so no stage is set and the main window is
  // pictured.
  request.stage = valueAfter(arguments, QStringLiteral("--calibration"));
  if (request.stage) {
    request.picture = Picture::calibration;
    request.size = kCalibrationSize;
    request.positions = positionsFrom(arguments);
    request.knob = *request.stage == QLatin1String("levels") && arguments.contains(QStringLiteral("--knob"));
  }
  // Comes last so that it overrides picture and size, while stage, positions and knob stay as
  // read.
  if (arguments.contains(QStringLiteral("--profile-sheet"))) {
    request.picture = Picture::profileSheet;
    request.size = kProfileSheetSize;
  }
  return request;
}

void setCalibrationPicture(CalibrationPicture make) { calibrationPicture() = std::move(make); }

void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio) {
  runIfRequested(devices, speakers, audio, QCoreApplication::arguments());
}

void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio,
                    const QStringList& arguments) {
  const auto request = requestFrom(arguments);
  // The flag is set only once a picture is really asked for, so calls without the arguments do not
  // use it up.
  if (!request || ran) return;
  ran = true;
  // Switched before the widgets are built, so that they are created with the bypass already on.
  if (request->bypass) audio.setBypass(true);
  auto* window = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool);
  // Qt treats the window as shown, with layout and show events, without putting it on the screen.
  window->setAttribute(Qt::WA_DontShowOnScreen);
  pictureWindow(buildPicture(*request, devices, speakers, audio, window), window, request->size);
  QPointer<QWidget> held = window;
  window->show();
  // The delay lets the event loop run before the grab. The path is copied into the callback
  // because the request is gone by then, and the QPointer turns null if the window is destroyed
  // first.
  platform::ClockTimer::singleShot(platform::Clock::fromSeconds(kCaptureDelaySeconds), window,
                                   [held, path = request->path] {
                                     if (held) capture(held, path);
                                   });
}

void resetForTesting() { ran = false; }

}  // namespace ambio::Snapshot
