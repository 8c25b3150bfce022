// The real executable on the built-in studio rig, started three times in one configuration home
// whose front-left speaker holds a plug-in that crashes or hangs (and the front-right one a
// plug-in that works). The first run dies in the plug-in, or is asked to quit while it hangs
// and ends all the same; the second keeps that slot out, plays on and quits cleanly, and so does
// every run after it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <optional>
#include <set>

#include "audio/AudioSystem.h"
#include "audio/devices/AudioDevice.h"
#include "audio/model/SpeakerConfig.h"
#include "audio/plugins/PluginCatalog.h"
#include "audio/plugins/PluginRunRecord.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"
#include "platform/plugins/TestPlugins.h"
#include "shell/MainView.h"

using namespace ambio;
using namespace ambio::testing;

namespace {

constexpr int kRunBoundMs = 120'000;
// A quit ends within the hang watch's longest limit (a load's, 10 s) and its grace after a
// signal; the rest is room for a loaded machine.
constexpr int kQuitBoundMs = 30'000;

PluginSlot slotOf(const char* uri) {
  const auto component = installed(uri);
  return component ? PluginCatalog::itemFor(*component).slot : PluginSlot{};
}

// A home whose configuration is the studio interface in stereo, with a plug-in on each side.
// The studio's music plays on the interface: the application taps it and plays it through L
// and R.
struct Home {
  explicit Home(QString folder) : root(std::move(folder)) {}
  QString root;
  QUuid faulty, working;

  QString config() const { return root + QStringLiteral("/config"); }
  QString folder() const { return config() + QStringLiteral("/tessaro-ambio"); }
  QString status() const { return root + QStringLiteral("/status.txt"); }
  // Made by a hanging test plug-in as it starts to hang.
  QString hangNote() const { return root + QStringLiteral("/hang.note"); }

  // The built-in studio with the interface as the system output, so the music plays through
  // the speakers' chains.
  void writeRig() const {
    QByteArray rig(platform::hw::Rig::defaultRigJson());
    rig.replace(R"("defaultOutput": "BuiltInSpeakerDevice")", R"("defaultOutput": "studio-interface-1612")");
    QDir().mkpath(root);
    QFile file(root + QStringLiteral("/rig.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(rig);
  }

  void seed(const char* faultyUri, const std::optional<QByteArray>& ballast = std::nullopt) {
    writeRig();
    platform::UserDefaults defaults(folder() + QStringLiteral("/defaults.plist"));
    defaults.set(MainView::setupShownKey, true);
    defaults.set(AudioSystem::statusPathKey, status());
    if (ballast) defaults.set(QStringLiteral("test.ballast"), *ballast);
    SpeakerStore speakers{defaults};
    auto world = platform::hw::World::install(platform::hw::Rig::defaultRig(), {});
    auto config = SpeakerConfig::suggested(AudioDevice::load(world->deviceID("studio-interface-1612")),
                                           SpeakerLayout::stereo);
    config.settings[Speaker::L].plugins = {slotOf(faultyUri)};
    config.settings[Speaker::R].plugins = {slotOf(kGainUri)};
    faulty = config.settings[Speaker::L].plugins[0].id;
    working = config.settings[Speaker::R].plugins[0].id;
    speakers.setConfig(config);
    speakers.save();
    world.reset();
    platform::hw::World::setCurrent(nullptr);
  }

  // `inChild` runs in the child before the executable starts (a file size cap, say).
  std::unique_ptr<QProcess> start(std::function<void()> inChild = {}) const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AMBIO_RIG"), root + QStringLiteral("/rig.json"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("AMBIO_AUDIO"), QStringLiteral("virtual"));
    env.insert(QStringLiteral("AMBIO_TEST_HANG_NOTE"), hangNote());
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    if (inChild) process->setChildProcessModifier(inChild);
    QFile::remove(status());
    QFile::remove(hangNote());
    process->start(QStringLiteral(AMBIO_APP_EXECUTABLE));
    return process;
  }

  QByteArray read(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

// Whether a status text says the engine runs and outputs 1 and 2 (L and R) carry sound.
bool playsLeftAndRight(const QByteArray& status) {
  if (!status.contains("running: true")) return false;
  const QByteArray peaksFrom = "channelPeaksDb: [";
  const auto from = status.indexOf(peaksFrom);
  if (from < 0) return false;
  const auto peaks = status.mid(from + peaksFrom.size(), status.indexOf(']', from) - from - peaksFrom.size()).split(',');
  return peaks.size() >= 2 && peaks[0].trimmed().toDouble() > -100 && peaks[1].trimmed().toDouble() > -100;
}

// Waits until the running application's status file has said that L and R play in `seconds`
// + 1 different seconds; false when the process ended or the bound passed first.
bool playsFor(const Home& home, QProcess& process, int seconds) {
  std::set<QByteArray> runningSeconds;
  QElapsedTimer real;
  real.start();
  while (real.elapsed() < kRunBoundMs && process.state() == QProcess::Running) {
    const QByteArray status = home.read(home.status());
    if (playsLeftAndRight(status)) runningSeconds.insert(status.left(status.indexOf('\n')));
    if (static_cast<int>(runningSeconds.size()) > seconds) return true;
    process.waitForFinished(50);
  }
  return false;
}

// Each later run plays longer than a late crash or hang needs, then quits as a user quits: the
// faulty slot stays out, the record holds nothing else and no mark is left.
void laterRunsPlayOnWithoutTheSlot(const Home& home) {
  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE(run);
    auto next = home.start();
    ASSERT_TRUE(next->waitForStarted(kRunBoundMs));
    EXPECT_TRUE(playsFor(home, *next, 4)) << "the application did not play on";
    next->terminate();
    ASSERT_TRUE(next->waitForFinished(kRunBoundMs));
    EXPECT_EQ(next->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(next->exitCode(), 0);
    const auto record = PluginRunRecord::parse(home.read(PluginRunRecord::recordPath(home.folder())));
    EXPECT_EQ(record.keptOut, std::vector<QUuid>{home.faulty});
    EXPECT_TRUE(record.loading.empty());
    EXPECT_FALSE(QFile::exists(PluginRunRecord::markPath(home.folder())));
  }
}

// How the first run ends: the plug-in crashes it, or it is asked to quit (SIGTERM) as the
// plug-in starts to hang, or once the hang watch has named the plug-in, or once the sound has
// come back without the plug-in.
enum class FirstRun { crashes, hangsQuitAtOnce, hangsQuitOnceNoticed, hangsPlaysOnWithoutIt };

// Runs the first start to its end, which must come however the plug-in fails; the mark names
// its slot.
void firstRunEnds(const Home& home, FirstRun how) {
  const QByteArray line = home.faulty.toByteArray(QUuid::WithoutBraces) + "\n";
  const QString mark = PluginRunRecord::markPath(home.folder());
  auto first = home.start();
  if (how == FirstRun::crashes) {
    ASSERT_TRUE(first->waitForFinished(kRunBoundMs)) << "the plug-in never crashed the application";
    EXPECT_TRUE(first->exitStatus() == QProcess::CrashExit || first->exitCode() != 0);
    // The slot may be named twice: a sanitizer's report can keep the crashing call in flight
    // past the hang watch's limit, and the watch names it too.
    const std::vector<QUuid> named = PluginRunRecord::markedSlots(home.read(mark));
    EXPECT_EQ(std::set<QUuid>(named.begin(), named.end()), std::set<QUuid>{home.faulty}) << home.read(mark).toStdString();
    return;
  }
  ASSERT_TRUE(first->waitForStarted(kRunBoundMs));
  const auto due = [&] {
    return how == FirstRun::hangsQuitAtOnce ? QFile::exists(home.hangNote()) : home.read(mark).contains(line);
  };
  QElapsedTimer real;
  real.start();
  while (!due() && first->state() == QProcess::Running && real.elapsed() < kRunBoundMs) first->waitForFinished(50);
  ASSERT_TRUE(due()) << "the plug-in never got to hang";
  // Its thread left to the plug-in, the output goes on from a fresh one: L without it, R with its own.
  if (how == FirstRun::hangsPlaysOnWithoutIt) {
    real.restart();
    while (!playsLeftAndRight(home.read(home.status())) && first->state() == QProcess::Running &&
           real.elapsed() < kRunBoundMs)
      first->waitForFinished(50);
    std::printf("the status file said L and R play %lld ms after the plug-in was named\n",
                static_cast<long long>(real.elapsed()));
    EXPECT_TRUE(playsFor(home, *first, 3)) << "the sound did not come back without the hung plug-in";
  }
  real.restart();
  first->terminate();
  ASSERT_TRUE(first->waitForFinished(kQuitBoundMs)) << "the quit waited on the hung plug-in";
  std::printf("the quit took %lld ms\n", static_cast<long long>(real.elapsed()));
  EXPECT_TRUE(home.read(mark).contains(line)) << home.read(mark).toStdString();
}

}  // namespace

TEST(PluginFaultRun, TheNextStartKeepsTheFaultySlotOutAndPlaysOn) {
  ASSERT_TRUE(installed(kGainUri)) << "tests/lv2 is not on LV2_PATH";
  struct Case {
    const char* name;
    const char* uri;
    FirstRun first;
  };
  const std::vector<Case> cases = {
      {"crash-at-first-run", "https://tessaro.example/lv2/test-crash", FirstRun::crashes},
      {"crash-after-two-seconds", "https://tessaro.example/lv2/test-crash-later", FirstRun::crashes},
      // On a thread the plug-in started: a bad pointer handed to the C library, and a stack
      // overflow.
      {"crash-on-its-thread-in-the-c-library", "https://tessaro.example/lv2/test-crash-thread-elsewhere",
       FirstRun::crashes},
      {"overflow-on-its-thread", "https://tessaro.example/lv2/test-crash-thread-overflow", FirstRun::crashes},
      {"hang-in-its-run-quit-at-once", "https://tessaro.example/lv2/test-hang", FirstRun::hangsQuitAtOnce},
      {"hang-in-its-run-quit-once-noticed", "https://tessaro.example/lv2/test-hang", FirstRun::hangsQuitOnceNoticed},
      {"hang-in-its-run-plays-on-without-it", "https://tessaro.example/lv2/test-hang", FirstRun::hangsPlaysOnWithoutIt},
      {"hang-in-its-creation-quit-at-once", "https://tessaro.example/lv2/test-hang-load", FirstRun::hangsQuitAtOnce},
  };
  QTemporaryDir homes;
  ASSERT_TRUE(homes.isValid());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(installed(test.uri)) << "tests/lv2-crash is not on LV2_PATH";
    Home home(homes.filePath(QString::fromUtf8(test.name)));
    home.seed(test.uri);
    ASSERT_NO_FATAL_FAILURE(firstRunEnds(home, test.first));
    laterRunsPlayOnWithoutTheSlot(home);
  }
}

namespace {

// Every settings file written past this size fails as on a full disk; the record, the mark, the
// lock and the status file stay far below it.
constexpr rlim_t kFullDiskAt = 64 * 1024;

void diskFullInChild() {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = kFullDiskAt;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace

// Asked to end by SIGTERM (a logout) with settings the disk refused (the plug-in states saved at
// quit), the application tries the save once and ends without a box nobody may see; a plug-in
// stuck in its run does not make it skip that save.
TEST(PluginFaultRun, ASignalledQuitTriesTheUnsavedSettingsOnceAndEnds) {
  struct Case {
    const char* name;
    const char* leftUri;
  };
  const std::vector<Case> cases = {
      {"every plug-in works", kGainUri},
      {"a plug-in is stuck in its run", "https://tessaro.example/lv2/test-hang"},
  };
  QTemporaryDir homes;
  ASSERT_TRUE(homes.isValid());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(installed(test.leftUri));
    Home home(homes.filePath(QString::fromUtf8(test.name)));
    home.seed(test.leftUri, QByteArray(2 * kFullDiskAt, 'x'));
    auto run = home.start(diskFullInChild);
    ASSERT_TRUE(run->waitForStarted(kRunBoundMs));
    const QByteArray line = home.faulty.toByteArray(QUuid::WithoutBraces) + "\n";
    const auto ready = [&] {
      return test.leftUri == kGainUri ? playsLeftAndRight(home.read(home.status()))
                                      : home.read(PluginRunRecord::markPath(home.folder())).contains(line);
    };
    QElapsedTimer real;
    real.start();
    while (!ready() && run->state() == QProcess::Running && real.elapsed() < kRunBoundMs) run->waitForFinished(50);
    ASSERT_TRUE(ready());
    run->terminate();
    ASSERT_TRUE(run->waitForFinished(kQuitBoundMs)) << "the quit waited on a box or a plug-in";
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_TRUE(run->readAllStandardError().contains("No se pudieron guardar los ajustes"))
        << "the last save was tried, and what it could not save said";
  }
}

// A plug-in stuck in a call the quit makes itself (taking its state, freeing it) holds the quit
// about the main thread's patience with a plug-in, not the hang watch's limit: the process ends as
// it always does, and the working plug-in's state is saved.
TEST(PluginFaultRun, APlugInStuckInItsSaveOrCleanupDoesNotHoldTheQuit) {
  struct Case {
    const char* name;
    const char* uri;
  };
  const std::vector<Case> cases = {
      {"stuck in its save", "https://tessaro.example/lv2/test-hang-save"},
      {"stuck in its cleanup", "https://tessaro.example/lv2/test-hang-cleanup"},
  };
  QTemporaryDir homes;
  ASSERT_TRUE(homes.isValid());
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(installed(test.uri)) << "tests/lv2-crash is not on LV2_PATH";
    Home home(homes.filePath(QString::fromUtf8(test.name)));
    home.seed(test.uri);
    auto run = home.start();
    ASSERT_TRUE(run->waitForStarted(kRunBoundMs));
    ASSERT_TRUE(playsFor(home, *run, 1)) << "the application did not play";
    QElapsedTimer real;
    real.start();
    run->terminate();
    ASSERT_TRUE(run->waitForFinished(kQuitBoundMs)) << "the quit waited on the plug-in";
    std::printf("the quit took %lld ms\n", static_cast<long long>(real.elapsed()));
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run->exitCode(), 0);
    platform::UserDefaults defaults(home.folder() + QStringLiteral("/defaults.plist"));
    SpeakerStore speakers{defaults};
    ASSERT_TRUE(speakers.config());
    EXPECT_TRUE(speakers.config()->settings.at(Speaker::R).plugins.at(0).state) << "the working plug-in's state";
  }
}
