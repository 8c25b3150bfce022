// The real executable in screenshot mode: each picture it is asked for, its size and the exit
// status, each run in a configuration home of its own that holds a speaker configuration of
// the built-in studio interface. The pictures are kept as artifacts.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/settings/CalibrationSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"

using namespace ambio;

namespace {

// One row of the table: how to start the application and what must come of it. The defaults at the
// end describe a run that succeeds, so only the failing row spells them out.
struct PictureRun {
  QString name;
  QStringList arguments;  // after "--snapshot <path>"
  // Without a value the home gets no stored configuration at all.
  std::optional<SpeakerLayout> layout;
  QSize size;
  int exitCode = 0;
  bool writable = true;
};

// A configuration home whose stored configuration is the studio interface in `layout`.
void seedConfiguration(const QString& home, SpeakerLayout layout) {
  platform::UserDefaults defaults(home + QStringLiteral("/tessaro-ambio/defaults.plist"));
  SpeakerStore speakers{defaults};
  // AudioDevice::load() gets only an ID and no world to look it up in, so the simulated studio is
  // installed before the call.
  auto world = platform::hw::World::install(platform::hw::Rig::defaultRig(), {});
  const auto device = AudioDevice::load(world->deviceID("studio-interface-1612"));
  speakers.setConfig(SpeakerConfig::suggested(device, layout));
  speakers.save();
  // Leaves no current world behind in the test process, so the next row starts from the same
  // state.
  world.reset();
  platform::hw::World::setCurrent(nullptr);
}

// The environment variable wins over the compiled-in folder. The folder is created here because
// QFile::copy() does not make missing folders.
QString artifactsDir() {
  const QString dir = qEnvironmentVariable("AMBIO_ARTIFACTS_DIR", QStringLiteral(AMBIO_ARTIFACTS_DIR));
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

TEST(HarnessRun, EveryPictureHasItsSizeAndStatus) {
  const auto s51 = SpeakerLayout::s51;
  const auto s714 = SpeakerLayout::s714;
  // "--width" changes only the width of the main window's picture, and the height stays 820. The
  // wizard's pictures are 980 by 680 even with "--width 1400", and the profile sheet has a size of
  // its own.
  const std::vector<PictureRun> runs = {
      {"main-1820", {}, s714, QSize(1820, 820)},
      {"main-1400", {"--width", "1400"}, s714, QSize(1400, 820)},
      {"main-1100", {"--width", "1100"}, s714, QSize(1100, 820)},
      {"main-bypass", {"--bypass"}, s714, QSize(1820, 820)},
      {"main-device-label", {"--device-label", "Interfaz de demostración"}, s714, QSize(1820, 820)},
      {"main-empty", {}, std::nullopt, QSize(1820, 820)},
      {"wizard-setup", {"--calibration", "setup", "--width", "1400"}, s51, QSize(980, 680)},
      {"wizard-position", {"--calibration", "position", "--positions", "5"}, s51, QSize(980, 680)},
      {"wizard-countdown", {"--calibration", "countdown"}, s51, QSize(980, 680)},
      {"wizard-running", {"--calibration", "running", "--positions", "5"}, s51, QSize(980, 680)},
      {"wizard-levels", {"--calibration", "levels"}, s714, QSize(980, 680)},
      {"wizard-levels-knob", {"--calibration", "levels", "--knob"}, s714, QSize(980, 680)},
      {"wizard-sub", {"--calibration", "sub"}, s51, QSize(980, 680)},
      {"wizard-sublate", {"--calibration", "sublate"}, s51, QSize(980, 680)},
      {"profile-sheet", {"--calibration", "levels", "--profile-sheet"}, s51, QSize(480, 520)},
      {"unwritable", {}, s51, QSize(), 1, false},
  };

  QTemporaryDir homes;
  ASSERT_TRUE(homes.isValid());
  // A QProcess can be neither copied nor moved, and each has to outlive the loop that starts it,
  // so the vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> processes;
  // This loop starts every run without waiting, and the next one collects them in the same order.
  // The runs overlap, so the test takes less time than their sum.
  for (const PictureRun& run : runs) {
    const QString home = homes.filePath(run.name);
    QDir().mkpath(home + QStringLiteral("/config"));
    if (run.layout) seedConfiguration(home + QStringLiteral("/config"), *run.layout);
    const QString path = run.writable ? homes.filePath(run.name + QStringLiteral(".png"))
                                      : homes.filePath(QStringLiteral("no such folder/picture.png"));
    auto env = QProcessEnvironment::systemEnvironment();
    // All three folders lie in the run's own home, so runs side by side do not share settings or
    // touch the user's.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // The path must directly follow "--snapshot"; the row's own arguments come after it.
    process->start(QStringLiteral(AMBIO_APP_EXECUTABLE), QStringList{"--snapshot", path} + run.arguments);
    processes.push_back(std::move(process));
  }

  for (std::size_t i = 0; i < runs.size(); ++i) {
    const PictureRun& run = runs[i];
    SCOPED_TRACE(run.name.toStdString());
    QProcess& process = *processes[i];
    // The limit of four minutes starts anew at each wait, so a later row has also had the time
    // spent on the earlier ones. A failure here leaves the test, and the QProcess destructors then
    // kill what is still running.
    ASSERT_TRUE(process.waitForFinished(240'000)) << "the application did not end by itself";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), run.exitCode);
    // This run has to end with status 1, and there is no picture to measure or keep.
    if (!run.writable) continue;
    const QString path = homes.filePath(run.name + QStringLiteral(".png"));
    const QImage picture(path);
    // A missing or unreadable file loads as a null image of size 0 by 0, so it fails here as well.
    EXPECT_EQ(picture.size(), run.size);
    // QFile::copy() refuses to overwrite, so a picture kept from an earlier run has to go first.
    QFile::remove(artifactsDir() + QStringLiteral("/harness-") + run.name + QStringLiteral(".png"));
    QFile::copy(path, artifactsDir() + QStringLiteral("/harness-") + run.name + QStringLiteral(".png"));
  }

  // "--positions" stays in the user's calibration settings; a picture is never a first launch.
  platform::UserDefaults running(homes.filePath(QStringLiteral("wizard-running/config/tessaro-ambio/defaults.plist")));
  EXPECT_EQ(CalibrationSettings::load(running).positions, 5);
  EXPECT_FALSE(running.contains(QStringLiteral("setup.shownOnce")));
  platform::UserDefaults empty(homes.filePath(QStringLiteral("main-empty/config/tessaro-ambio/defaults.plist")));
  // This home was given no configuration, so it is the one closest to a first launch, and the key
  // still must not appear.
  EXPECT_FALSE(empty.contains(QStringLiteral("setup.shownOnce")));
}
