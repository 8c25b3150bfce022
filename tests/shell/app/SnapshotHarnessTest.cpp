// The screenshot harness: what the launch arguments ask for, and the main-window picture
// written one second after the call.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/devices/HandoffController.h"
#include "audio/engine/EngineHarness.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/SnapshotDemo.h"
#include "shell/app/SnapshotHarness.h"

using namespace ambio;
using namespace ambio::test;

TEST(SnapshotRequest, LaunchArguments) {
  using P = Snapshot::Picture;
  // The defaults describe a plain main-window request, so a row spells out only what its arguments
  // change.
  struct Case {
    QStringList arguments;
    std::optional<QSize> size;  // none: no picture
    P picture = P::mainWindow;
    bool bypass = false;
    std::optional<QString> stage = std::nullopt;
    // Only a whole number that fits an int counts: "+9" gives 9, while "3.5" and "99999999999"
    // give none. Without a calibration stage the option is ignored.
    std::optional<int> positions = std::nullopt;
    // Set only together with the "levels" stage; with "sub", or with no stage at all, the flag is
    // dropped.
    bool knob = false;
  };
  // --width replaces only the width of the main window, whose height stays 820. The wizard and the
  // sheet keep these sizes whatever it says.
  const QSize main(1820, 820), wizard(980, 680), sheet(480, 520);
  // A fractional width is cut to a whole one, 1400.5 to 1400. Text, a missing value, zero, a
  // negative, nan, inf and the huge 1e9 all fall back to 1820. When an option is repeated the
  // first one wins: 900 over 1000, "levels" over "sub", a.png over b.png. The order of the options
  // does not matter.
  const Case cases[] = {
      {{"app"}, std::nullopt},
      {{"app", "--snapshot"}, std::nullopt},  // the path is missing: screenshot mode alone
      {{"app", "--snapshot", "/tmp/a.png"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "1400"}, QSize(1400, 820)},
      {{"app", "--width", "1400.5", "--snapshot", "/tmp/a.png"}, QSize(1400, 820)},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "wide"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "-5"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "0"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "nan"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "inf"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "1e9"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "900", "--width", "1000"}, QSize(900, 820)},
      {{"app", "--bypass", "--snapshot", "/tmp/a.png"}, main, P::mainWindow, true},
      {{"app", "--snapshot", "/tmp/a.png", "--snapshot", "/tmp/b.png"}, main},
      // The wizard keeps its size whatever the width; as the last argument it is absent.
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "running", "--width", "1400"}, wizard, P::calibration,
       false, "running"},
      {{"app", "--snapshot", "/tmp/a.png", "--calibration"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "levels", "--calibration", "sub"}, wizard,
       P::calibration, false, "levels"},
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "anything"}, wizard, P::calibration, false, "anything"},
      {{"app", "--calibration", "running", "--positions", "5", "--snapshot", "/tmp/a.png"}, wizard, P::calibration,
       false, "running", 5},
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "running", "--positions", "+9"}, wizard, P::calibration,
       false, "running", 9},
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "running", "--positions", "3.5"}, wizard,
       P::calibration, false, "running"},
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "running", "--positions", "99999999999"}, wizard,
       P::calibration, false, "running"},
      {{"app", "--snapshot", "/tmp/a.png", "--positions", "5"}, main},
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "levels", "--knob"}, wizard, P::calibration, false,
       "levels", std::nullopt, true},
      {{"app", "--knob", "--snapshot", "/tmp/a.png", "--calibration", "sub"}, wizard, P::calibration, false, "sub"},
      {{"app", "--snapshot", "/tmp/a.png", "--knob"}, main},
      // The sheet wins the picture; the calibrator is still put into its state.
      {{"app", "--snapshot", "/tmp/a.png", "--calibration", "levels", "--profile-sheet", "--width", "1000"}, sheet,
       P::profileSheet, false, "levels"},
      {{"app", "--profile-sheet", "--bypass", "--snapshot", "/tmp/a.png"}, sheet, P::profileSheet, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const auto request = Snapshot::requestFrom(c.arguments);
    // `size` doubles as the expectation that there is a request at all. This has to hold before
    // either optional is dereferenced below.
    ASSERT_EQ(request.has_value(), c.size.has_value());
    if (!request) continue;
    // Not a column of the table, because each row that yields a picture names this path first.
    EXPECT_EQ(request->path, QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(request->size, *c.size);
    EXPECT_EQ(request->picture, c.picture);
    EXPECT_EQ(request->bypass, c.bypass);
    EXPECT_EQ(request->stage, c.stage);
    EXPECT_EQ(request->positions, c.positions);
    EXPECT_EQ(request->knob, c.knob);
  }
}

TEST(SnapshotHarness, WritesTheMainWindowPictureOneSecondLater) {
  ManualWorld world{oneInterfaceRig(8)};
  // The limit of one picture per process outlives a single test, so it is cleared before this one
  // asks for its own.
  Snapshot::resetForTesting();
  Snapshot::overrideRequested(true);
  platform::UserDefaults defaults;
  // `defaults` is a local, so `previous` has to be put back before the test returns, or the
  // standard pointer would be left dangling.
  auto* previous = platform::UserDefaults::setStandard(&defaults);
  {
    // The inner block destroys these objects while `defaults` is still the standard one; the
    // restore comes only after it closes.
    SpeakerStore speakers{defaults};
    HandoffController devices;
    AudioSystem audio{speakers, defaults};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main window.png"));

    // Without a path there is no request, and the call must not use up the one picture: the next
    // call still gets to write it.
    Snapshot::runIfRequested(devices, speakers, audio, {"app", "--snapshot"});
    EXPECT_FALSE(audio.bypass());

    Snapshot::runIfRequested(devices, speakers, audio, {"app", "--snapshot", path, "--width", "1300", "--bypass"});
    EXPECT_TRUE(audio.bypass()) << "set before rendering";
    // The steps of 900 ms and then 200 ms fall on either side of the one-second mark, 1100 ms in
    // total.
    world->runFor(platform::Clock::fromMilliseconds(900));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path)) << "not before a second has passed";

    world->runFor(platform::Clock::fromMilliseconds(200));
    // The world's clock has already passed the mark; this waits in real time, up to two seconds,
    // for the file to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 2000));
    const QImage picture(path);
    // The requested 1300 replaces the default width, and the height stays 820.
    EXPECT_EQ(picture.size(), QSize(1300, 820));

    // One picture per process, even when the main window comes on screen again.
    const QString again = dir.filePath(QStringLiteral("again.png"));
    Snapshot::runIfRequested(devices, speakers, audio, {"app", "--snapshot", again});
    // Longer than the second the first picture needed, so a missing file means that none is
    // coming, not that it is still due.
    world->runFor(platform::Clock::fromMilliseconds(1500));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(again));
  }
  platform::UserDefaults::setStandard(previous);
  // Removes the override so that it does not carry over into later tests of this process.
  Snapshot::overrideRequested(std::nullopt);
}

TEST(SnapshotDemoState, MeasuringScreens) {
  using Phase = RoomCalibrator::Phase;
  const std::vector<Speaker> s51 = {Speaker::L, Speaker::R, Speaker::C, Speaker::LFE, Speaker::Ls, Speaker::Rs};
  const std::vector<Speaker> stereo = {Speaker::L, Speaker::R};

  // The state shows the third point under way, so points 1 and 2 are done. Of the six speakers the
  // first five are done and the last, Rs, is being measured.
  const auto running = SnapshotDemo::measuring(QStringLiteral("running"), s51, 5);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->phase, Phase::running());
  EXPECT_EQ(running->current, Speaker(Speaker::Rs));
  EXPECT_EQ(running->done, (std::set<Speaker>{Speaker::L, Speaker::R, Speaker::C, Speaker::LFE, Speaker::Ls}));
  EXPECT_EQ(running->status, QStringLiteral("Punto 3 de 5 · ") + Speaker(Speaker::Rs).name());
  EXPECT_EQ(running->donePositions, (std::set<int>{1, 2}));

  // With two speakers both count as done and none is left to be current, so the status ends right
  // after its separator.
  const auto twoSpeakers = SnapshotDemo::measuring(QStringLiteral("running"), stereo, 3);
  EXPECT_FALSE(twoSpeakers->current);
  EXPECT_EQ(twoSpeakers->done, (std::set<Speaker>{Speaker::L, Speaker::R}));
  EXPECT_EQ(twoSpeakers->status, QStringLiteral("Punto 3 de 3 · "));

  // An empty speaker list still gives a state, with nothing current and nothing done.
  const auto none = SnapshotDemo::measuring(QStringLiteral("running"), {}, 3);
  EXPECT_FALSE(none->current);
  EXPECT_TRUE(none->done.empty());

  // Waiting for the microphone to move has a phase of its own that carries the point number; it
  // shows neither a countdown nor a status text.
  const auto position = SnapshotDemo::measuring(QStringLiteral("position"), s51, 5);
  EXPECT_EQ(position->phase, Phase::waitingForPosition(3));
  EXPECT_EQ(position->position, 3);
  EXPECT_FALSE(position->countdown);
  EXPECT_TRUE(position->status.isEmpty());

  // The phase is the same as while measuring; the countdown value sets this screen apart, and the
  // same 4 ends the status text.
  const auto countdown = SnapshotDemo::measuring(QStringLiteral("countdown"), s51, 5);
  EXPECT_EQ(countdown->phase, Phase::running());
  EXPECT_EQ(countdown->countdown, 4);
  EXPECT_EQ(countdown->status, QStringLiteral("Sal de la zona de escucha y guarda silencio… 4"));
  EXPECT_EQ(countdown->stage, RoomCalibrator::Stage::frequency);

  // "levels" is a stage but not a measuring screen, so there is no state for it, just as for an
  // unknown name. Such names can get this far, since the launch arguments accept whatever text
  // follows --calibration.
  EXPECT_FALSE(SnapshotDemo::measuring(QStringLiteral("levels"), s51, 5));
  EXPECT_FALSE(SnapshotDemo::measuring(QStringLiteral("otra"), s51, 5));
}

TEST(SnapshotDemoState, LevelsInListOrder) {
  // The list is deliberately out of the usual order, C before L and Rtr between L and R, so rows
  // sorted by channel would fail.
  const auto rows = SnapshotDemo::levels(std::vector<Speaker>{Speaker::C, Speaker::L, Speaker::Rtr, Speaker::R});
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], std::make_pair(Speaker(Speaker::C), 19.0));
  EXPECT_EQ(rows[1], std::make_pair(Speaker(Speaker::L), 12.0));
  EXPECT_EQ(rows[2], std::make_pair(Speaker(Speaker::Rtr), 2.0));
  EXPECT_EQ(rows[3], std::make_pair(Speaker(Speaker::R), 13.5));
}
