// What other programs play, tapped and heard through the chain; the watchdog's states and
// sentences; teardown and retry.
#include <QRegularExpression>
#include <QString>
#include <condition_variable>
#include <mutex>

#include "CaptureHarness.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using namespace ambio::test;
using Kind = OutputEngine::CaptureState::Kind;

namespace {

const std::string kPendingMessage =
    "Las apps están sonando pero no llega su audio (¿permiso pendiente?). Acepta “Grabación de audio del "
    "sistema” para Tessaro Ambio y pulsa Reintentar. Mientras tanto, las apps suenan directas.";

std::string deniedMessage() {
  return "macOS no permitió capturar el audio del sistema (" + std::to_string(hw::kPermissionDeniedError) +
         "). Ajustes del Sistema → Privacidad y seguridad → Grabación de pantalla y audio del sistema → activa "
         "Tessaro Ambio.";
}

std::shared_ptr<const OutputEngine::Chain> stereoChain(double leftTrimDb, double leftDelayMs) {
  SpeakerConfig config = test::layoutOnOutputs(kInterface, SpeakerLayout::stereo);
  config.settings[Speaker::L].trimDb = leftTrimDb;
  config.settings[Speaker::L].delayMs = leftDelayMs;
  return ChainBuilder::build(config, {}, 2);
}


// Keeps a serial queue busy while it lives, so work queued behind it runs late.
class QueueHold {
 public:
  explicit QueueHold(platform::SerialQueue& queue) : queue_(queue) {
    queue.async([this] {
      std::unique_lock lk(m_);
      cv_.wait(lk, [this] { return released_; });
    });
  }
  ~QueueHold() {
    {
      std::lock_guard lk(m_);
      released_ = true;
    }
    cv_.notify_all();
    queue_.sync([] {});  // the held job has let go of this object
  }

 private:
  platform::SerialQueue& queue_;
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
};
}  // namespace

TEST_F(CaptureTest, AProgramIsHeardThroughTheChainWithItsSpeakersGainAndDelay) {
  install(hw::CapturePermission::granted);
  engine_->setChain(stereoChain(-6, 12.5));  // 600 samples on the left
  startCapture();
  runSeconds(2);
  EXPECT_EQ(state(), Kind::active);
  const hw::ObjectID tap = captureDevice();
  ASSERT_NE(tap, 0u);

  // A block the tap delivered half a second ago comes out unchanged on the right, and 600
  // samples later at −6 dB on the left; nothing else is mixed in, so the program itself is muted.
  const auto right = findRecentBlock(tap, 1, 1.0f);
  ASSERT_TRUE(right) << "the tapped block never reached the right output unchanged";
  const auto left = findRecentBlock(tap, 0, static_cast<float>(std::pow(10.0, -6 / 20.0)));
  ASSERT_TRUE(left) << "the tapped block never reached the left output at -6 dB";
  EXPECT_EQ(*left - *right, 600);
}

TEST_F(CaptureTest, TheTapAndItsDeviceAreDescribedAsThePlatformExpects) {
  install(hw::CapturePermission::granted);
  startCapture();
  const auto tapIDs = taps();
  ASSERT_EQ(tapIDs.size(), 1u);
  const auto tapName = HAL::getString(tapIDs[0], HAL::address(hw::kPropName));
  EXPECT_EQ(tapName, QStringLiteral("Tessaro Ambio"));
  const hw::ObjectID aggregate = captureDevice();
  ASSERT_NE(aggregate, 0u);
  EXPECT_EQ(HAL::getString(aggregate, HAL::address(hw::kPropName)), QStringLiteral("Tessaro Ambio captura"));
  const auto uid = HAL::getString(aggregate, HAL::address(hw::kPropDeviceUID)).value_or(QString());
  EXPECT_TRUE(uid.contains(QRegularExpression("^[^ ]+\\.capture\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")))
      << uid.toStdString();
  engine_->stop();
  settle();
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(captureDevice(), 0u);
}

TEST_F(CaptureTest, NothingPlayingGivesWaitingAfterTheFirstCheck) {
  install(hw::CapturePermission::granted, /*playing=*/false);
  startCapture();
  EXPECT_EQ(state(), Kind::starting);
  runSeconds(1.5);
  EXPECT_TRUE(state() == Kind::waiting || state() == Kind::active) << int(state());
}

TEST_F(CaptureTest, PendingPermissionFailsOnTheFifthCheckAndTheProgramPlaysDirectly) {
  install(hw::CapturePermission::pending);
  startCapture();
  for (int check = 1; check <= 4; ++check) {
    runSeconds(1);
    EXPECT_EQ(state(), Kind::starting) << "check " << check;
  }
  runSeconds(1);
  EXPECT_EQ(state(), Kind::failed);
  EXPECT_EQ(message(), kPendingMessage);
  EXPECT_TRUE(taps().empty()) << "the failed capture is torn down";
  EXPECT_FALSE(engine_->stats().lastError) << "the output itself is not at fault";
  // The program is heard unprocessed once nothing taps it.
  runSeconds(0.5);
  const auto played = (*world_)->playedOutput(device_, 0, (*world_)->playedUpTo(device_) - 4800, 4800);
  EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](float v) { return v != 0.0f; }));
}

TEST_F(CaptureTest, OurOwnOutputIsNotAProgramWaitingToBeHeard) {
  // Nothing else plays and the permission is pending: the only process playing to the interface
  // is this one, through the engine. Counting it would fail the capture as "apps are playing but
  // their audio does not arrive"; it stays waiting instead.
  install(hw::CapturePermission::pending, /*playing=*/false);
  startCapture();
  EXPECT_FALSE(OutputEngine::othersPlaying(kInterface));
  runSeconds(6);
  EXPECT_EQ(state(), Kind::waiting);
  EXPECT_EQ(taps().size(), 1u) << "the capture stays set up, waiting";
  EXPECT_FALSE(OutputEngine::othersPlaying(kInterface));
}

TEST_F(CaptureTest, AnotherProgramPlayingCountsAsPlaying) {
  install(hw::CapturePermission::pending);
  startCapture();
  EXPECT_TRUE(OutputEngine::othersPlaying(kInterface));
  EXPECT_FALSE(OutputEngine::othersPlaying("no-such-interface"));
}

TEST_F(CaptureTest, DeniedPermissionFailsWithTheSettingsSentence) {
  install(hw::CapturePermission::denied);
  startCapture();
  EXPECT_EQ(state(), Kind::failed);
  EXPECT_EQ(message(), deniedMessage());
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(captureDevice(), 0u);
}

TEST_F(CaptureTest, AStopBeforeTheSetUpRanLeavesNothingBehind) {
  install(hw::CapturePermission::granted);
  {
    QueueHold hold(engine_->captureQueue());
    engine_->start(kInterface, true);
    engine_->stop();
  }
  settle();
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(captureDevice(), 0u);
  EXPECT_EQ(state(), Kind::off);
}

TEST_F(CaptureTest, RestartAfterAFailureRecovers) {
  install(hw::CapturePermission::denied);
  startCapture();
  ASSERT_EQ(state(), Kind::failed);
  (*world_)->setCapturePermission(hw::CapturePermission::granted);
  startCapture();
  EXPECT_EQ(state(), Kind::starting);
  runSeconds(1.5);
  EXPECT_EQ(state(), Kind::active);
  EXPECT_EQ(taps().size(), 1u);
}

// A set-up that runs late, after the engine was started again, belongs to a start that is over:
// it must neither leave a tap behind nor write its state over the current start's.
TEST_F(CaptureTest, ASetUpThatRunsLateLeavesOnlyTheCurrentStartsCapture) {
  struct Case {
    const char* name;
    bool captureAgain;
    std::size_t taps;
    Kind state;
  };
  for (const Case& c : {Case{"restarted with capture", true, 1, Kind::starting},
                        Case{"restarted without capture", false, 0, Kind::off}}) {
    SCOPED_TRACE(c.name);
    install(hw::CapturePermission::granted);
    {
      QueueHold hold(engine_->captureQueue());
      engine_->start(kInterface, true);  // its set-up waits behind the held queue
      engine_->start(kInterface, c.captureAgain);
    }
    settle();
    EXPECT_EQ(taps().size(), c.taps);
    EXPECT_EQ(captureDevice() != 0, c.taps == 1);
    EXPECT_EQ(state(), c.state);
    if (c.captureAgain) {
      runSeconds(1.5);
      EXPECT_EQ(state(), Kind::active);
    }
    TearDown();
  }
}
