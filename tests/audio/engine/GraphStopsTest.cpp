// The test's own PipeWire daemon stops running the graph (it is stopped with SIGSTOP, as a
// wedged audio server): the coordinator shows the output stopped, with its reason and silent
// meters, and playing again by itself once the daemon runs again.
#include <signal.h>

#include <QDir>
#include <QFile>

#include "audio/AudioSystem.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "support/LayoutOnOutputs.h"

namespace ambio::test {
namespace {

// The test session's PipeWire daemon: the child of tests/pipewire-session named pipewire.
pid_t daemonPid() {
  const QString session = QString::number(qEnvironmentVariableIntValue("AMBIO_PIPEWIRE_SESSION_PID"));
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    if (!number) continue;
    QFile stat("/proc/" + entry + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // pid (comm) state ppid ...
    const QByteArray text = stat.readAll();
    const auto close = text.lastIndexOf(')');
    const auto open = text.indexOf('(');
    if (open < 0 || close < 0) continue;
    const QList<QByteArray> rest = text.mid(close + 2).split(' ');
    if (text.mid(open + 1, close - open - 1) == "pipewire" && rest.size() > 1 && rest[1] == session.toLatin1()) return pid;
  }
  return 0;
}

// Holds the daemon stopped for its life.
class StoppedDaemon {
 public:
  explicit StoppedDaemon(pid_t pid) : pid_(pid) { stopped_ = pid_ > 0 && ::kill(pid_, SIGSTOP) == 0; }
  ~StoppedDaemon() { resume(); }
  bool stopped() const { return stopped_; }
  void resume() {
    if (stopped_) ::kill(pid_, SIGCONT);
    stopped_ = false;
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

TEST_F(PipeWireTest, AGraphThatStopsRunningShowsTheOutputStoppedUntilItRunsAgain) {
  platform::UserDefaults defaults;
  SpeakerStore store{defaults};
  auto config = layoutOnOutputs("virtual-interface-714", SpeakerLayout::stereo);
  config.processSystemAudio = false;
  store.setConfig(config);
  auto audio = std::make_unique<AudioSystem>(store, defaults);
  std::uint64_t cycles = 0;
  ASSERT_TRUE(eventually([&] {
    audio->statusTick();
    return audio->stats().running && audio->output().renderCycles() > cycles + 10;
  }));
  const auto playing = [&] {
    audio->statusTick();
    return audio->stats().running && !audio->stats().lastError;
  };

  StoppedDaemon daemon(daemonPid());
  ASSERT_TRUE(daemon.stopped()) << "the test session's daemon was not found";
  EXPECT_TRUE(eventually([&] {
    audio->statusTick();
    return audio->stats().lastError == std::optional<std::string>("La interfaz dejó de pedir audio");
  })) << audio->stats().lastError.value_or("(no error)");
  EXPECT_FALSE(audio->stats().running);
  for (const double peak : audio->stats().channelPeaksDb) EXPECT_EQ(peak, -200.0);

  daemon.resume();
  cycles = audio->output().renderCycles();
  EXPECT_TRUE(eventually([&] { return playing() && audio->output().renderCycles() > cycles + 10; }));
  audio.reset();
}

}  // namespace
}  // namespace ambio::test
