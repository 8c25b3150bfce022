// One copy of the application per settings folder: the real executable started beside a holder
// of its settings folder asks the holder to show its window and ends; a copy killed outright
// leaves a lock that the next start takes over; a picture never waits on a running copy; without
// room for a lock the socket alone keeps a second copy out; a lock left by another machine is
// named, and the user may take it over. What a start that cannot hand over shows the user.
#include "platform/desktop/SingleInstance.h"

#include <signal.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "shell/UiTest.h"
#include "shell/app/SecondStart.h"
#include "support/EventLoop.h"
#include "support/FileSizeLimit.h"
#include "support/ReadOnlyFolder.h"

using namespace ambio;
using platform::SingleInstance;

namespace {

constexpr int kRunBoundMs = 120'000;

// A configuration home of its own; the runtime folder (where the socket lives) is the test's.
struct Home {
  QTemporaryDir dir;
  QString config() const { return dir.filePath("config"); }
  QString folder() const { return config() + QStringLiteral("/tessaro-ambio"); }

  std::unique_ptr<QProcess> start(const QStringList& arguments = {}) const {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath("data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath("cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("AMBIO_AUDIO"), QStringLiteral("virtual"));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(AMBIO_APP_EXECUTABLE), arguments);
    return process;
  }
};

// Runs this process's event loop (so that a holder here answers) until the process ends.
bool endsWhileWeAnswer(QProcess& process) {
  return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, kRunBoundMs);
}

// Whether the process holds the folder's lock.
bool holdsTheLock(const Home& home, const QProcess& process) {
  qint64 pid = 0;
  QString host, app;
  return QLockFile(home.folder() + QStringLiteral("/instance.lock")).getLockInfo(&pid, &host, &app) &&
         pid == process.processId();
}

}  // namespace

TEST(SingleInstanceRun, ASecondStartAsksTheFirstToShowItsWindowAndEnds) {
  Home home;
  SingleInstance first(home.folder());
  ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
  QSignalSpy shown(&first, &SingleInstance::showRequested);

  const auto second = home.start();
  ASSERT_TRUE(endsWhileWeAnswer(*second));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();
  EXPECT_TRUE(second->readAllStandardError().contains("already running on these settings"));
  EXPECT_EQ(shown.count(), 1);
  EXPECT_FALSE(QFile::exists(home.folder() + QStringLiteral("/defaults.plist"))) << "the second wrote nothing";
}

TEST(SingleInstanceRun, APictureDoesNotWaitOnARunningCopyNorBringsItForward) {
  Home home;
  SingleInstance first(home.folder());
  ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
  QSignalSpy shown(&first, &SingleInstance::showRequested);

  const auto picture = home.start({QStringLiteral("--snapshot"), home.dir.filePath("window.png")});
  ASSERT_TRUE(endsWhileWeAnswer(*picture));
  EXPECT_EQ(picture->exitCode(), 1);
  EXPECT_TRUE(picture->readAllStandardError().contains("a configuration home of its own"));
  EXPECT_EQ(shown.count(), 0);
  EXPECT_FALSE(QFile::exists(home.dir.filePath("window.png")));
}

// The application killed outright (kill -9, a crash) leaves its lock and its socket behind; the
// next start takes both over, and a start after that finds it.
TEST(SingleInstanceRun, TheLockOfAKilledCopyIsTakenOver) {
  Home home;
  const auto killed = home.start();
  ASSERT_TRUE(test::waitUntil([&] { return holdsTheLock(home, *killed); }, kRunBoundMs));
  {
    SingleInstance meanwhile(home.folder());
    EXPECT_EQ(meanwhile.claim(false), SingleInstance::Claim::busy) << "held while it runs";
  }
  ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
  ASSERT_TRUE(killed->waitForFinished(kRunBoundMs));
  ASSERT_TRUE(QFile::exists(home.folder() + QStringLiteral("/instance.lock"))) << "left behind";

  SingleInstance next(home.folder());
  EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
  QSignalSpy shown(&next, &SingleInstance::showRequested);
  const auto later = home.start();
  ASSERT_TRUE(endsWhileWeAnswer(*later));
  EXPECT_EQ(later->exitCode(), 0);
  EXPECT_EQ(shown.count(), 1) << "the socket is the new holder's";
}

// A settings folder where no lock can be made cannot be saved to either: the start goes on.
TEST(SingleInstance, AFolderThatTakesNoLockLetsTheStartGoOn) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("tessaro-ambio");
  QDir().mkpath(folder);
  test::ReadOnlyFolder readOnly(folder);
  ASSERT_TRUE(readOnly.refusesWrites());
  SingleInstance instance(folder);
  EXPECT_EQ(instance.claim(), SingleInstance::Claim::first);
}

TEST(SingleInstance, EachSettingsFolderHasASocketOfItsOwn) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("a/tessaro-ambio"));
  QDir().mkpath(dir.filePath("b/tessaro-ambio"));
  const QString a = SingleInstance::socketPath(dir.filePath("a/tessaro-ambio"));
  EXPECT_NE(a, SingleInstance::socketPath(dir.filePath("b/tessaro-ambio")));
  EXPECT_EQ(a, SingleInstance::socketPath(dir.filePath("a/../a/tessaro-ambio"))) << "the same folder, however named";
  EXPECT_TRUE(a.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR"))) << a.toStdString();
}

// A full disk: no lock can be made, but the first copy listens all the same, and a second start
// finds it there rather than run beside it. Once the disk takes a lock again, a start that gets
// the lock still finds the copy that runs without one, and leaves the lock to no one.
TEST(SingleInstance, WithoutRoomForALockTheSocketAloneKeepsASecondCopyOut) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("tessaro-ambio");
  QDir().mkpath(folder);
  const QString lock = folder + QStringLiteral("/instance.lock");
  SingleInstance first(folder);
  {
    test::FileSizeLimit full(0);  // the lock file is made, but its contents cannot be written
    EXPECT_EQ(first.claim(), SingleInstance::Claim::first);
    EXPECT_FALSE(QFile::exists(lock)) << "no lock could be made";
    SingleInstance second(folder);
    EXPECT_EQ(second.claim(false), SingleInstance::Claim::busy);
  }
  SingleInstance later(folder);
  EXPECT_EQ(later.claim(false), SingleInstance::Claim::busy);
  EXPECT_FALSE(QFile::exists(lock)) << "the later start let its lock go";
}

// A lock written on another machine that shares the home folder cannot be checked from here: it
// is named, with its machine, and taken over only when the user says that copy is gone.
TEST(SingleInstance, ALockLeftByAnotherMachineIsNamedAndTakenOverOnRequest) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("tessaro-ambio");
  QDir().mkpath(folder);
  QFile lock(folder + QStringLiteral("/instance.lock"));
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write("4242\ntessaro-ambio\notra-maquina\n");
  lock.close();

  SingleInstance instance(folder);
  EXPECT_EQ(instance.claim(false), SingleInstance::Claim::elsewhere);
  ASSERT_TRUE(instance.holder());
  EXPECT_EQ(instance.holder()->host, QStringLiteral("otra-maquina"));
  EXPECT_EQ(instance.holder()->pid, 4242);

  EXPECT_EQ(instance.takeOverFromElsewhere(false), SingleInstance::Claim::first);
  ASSERT_TRUE(instance.holder());
  EXPECT_EQ(instance.holder()->pid, QCoreApplication::applicationPid());
}

TEST(SecondStart, TheBoxesSayWhyAndHowToGoOn) {
  EXPECT_EQ(SecondStart::notAnsweringTitle(), QStringLiteral("Tessaro Ambio no responde"));
  EXPECT_EQ(SecondStart::notAnsweringText(4242),
            QStringLiteral("Ya está abierto con estos ajustes (proceso 4242), pero no respondió. Espera un momento y "
                           "vuelve a abrirlo; si sigue sin responder, termina ese proceso antes."));
  EXPECT_EQ(SecondStart::notAnsweringText(0),
            QStringLiteral("Ya está abierto con estos ajustes, pero no respondió. Espera un momento y vuelve a "
                           "abrirlo; si sigue sin responder, termina ese proceso antes."))
      << "a copy found by its socket alone has no process on file";
  EXPECT_EQ(SecondStart::elsewhereTitle(), QStringLiteral("Tessaro Ambio está abierto en otro equipo"));
  EXPECT_TRUE(SecondStart::elsewhereText(QStringLiteral("otra-maquina")).startsWith(
      QStringLiteral("Sus ajustes están en uso en «otra-maquina», que comparte esta carpeta personal.")));

  const std::unique_ptr<QMessageBox> notAnswering(SecondStart::makeNotAnsweringBox(4242));
  EXPECT_EQ(notAnswering->buttons().size(), 1);
  EXPECT_EQ(notAnswering->defaultButton()->text(), SecondStart::quitText);
  notAnswering->show();  // lays the text out as exec() does
  uitest::saveArtifact(uitest::grab(*notAnswering, notAnswering->size()), QStringLiteral("second-start-not-answering.png"));

  const std::unique_ptr<QMessageBox> elsewhere(SecondStart::makeElsewhereBox(QStringLiteral("otra-maquina")));
  EXPECT_EQ(elsewhere->buttons().size(), 2);
  EXPECT_EQ(elsewhere->defaultButton()->text(), SecondStart::quitText) << "Return by habit never opens a second copy";
  EXPECT_EQ(elsewhere->escapeButton()->text(), SecondStart::quitText);
  elsewhere->show();
  uitest::saveArtifact(uitest::grab(*elsewhere, elsewhere->size()), QStringLiteral("second-start-elsewhere.png"));
}
