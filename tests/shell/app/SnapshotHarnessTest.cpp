// The screenshot harness: what the launch arguments ask for, and the main-window picture
// written one second after the call.
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "audio/AudioSystem.h"
#include "audio/HandoffController.h"
#include "audio/Snapshot.h"
#include "audio/SpeakerStore.h"
#include "audio/engine/EngineHarness.h"
#include "platform/defaults/UserDefaults.h"
#include "shell/app/SnapshotHarness.h"

using namespace ambio;
using namespace ambio::test;

TEST(SnapshotRequest, LaunchArguments) {
  struct Case {
    QStringList arguments;
    std::optional<QSize> size;  // none: no picture
    bool bypass = false;
  };
  const Case cases[] = {
      {{"app"}, std::nullopt},
      {{"app", "--snapshot"}, std::nullopt},  // the path is missing: screenshot mode alone
      {{"app", "--snapshot", "/tmp/a.png"}, QSize(1820, 820)},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "1400"}, QSize(1400, 820)},
      {{"app", "--width", "1400.5", "--snapshot", "/tmp/a.png"}, QSize(1400, 820)},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "wide"}, QSize(1820, 820)},
      {{"app", "--snapshot", "/tmp/a.png", "--width"}, QSize(1820, 820)},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "-5"}, QSize(1820, 820)},
      {{"app", "--snapshot", "/tmp/a.png", "--width", "900", "--width", "1000"}, QSize(900, 820)},
      {{"app", "--bypass", "--snapshot", "/tmp/a.png"}, QSize(1820, 820), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const auto request = Snapshot::requestFrom(c.arguments);
    ASSERT_EQ(request.has_value(), c.size.has_value());
    if (!request) continue;
    EXPECT_EQ(request->path, QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(request->size, *c.size);
    EXPECT_EQ(request->bypass, c.bypass);
  }
}

TEST(SnapshotHarness, WritesTheMainWindowPictureOneSecondLater) {
  ManualWorld world{oneInterfaceRig(8)};
  Snapshot::overrideRequested(true);
  platform::UserDefaults defaults;
  auto* previous = platform::UserDefaults::setStandard(&defaults);
  {
    SpeakerStore speakers{defaults};
    HandoffController devices;
    AudioSystem audio{speakers, defaults};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("main window.png"));

    Snapshot::runIfRequested(devices, speakers, audio, {"app", "--snapshot"});
    EXPECT_FALSE(audio.bypass());

    Snapshot::runIfRequested(devices, speakers, audio, {"app", "--snapshot", path, "--width", "1300", "--bypass"});
    EXPECT_TRUE(audio.bypass()) << "set before rendering";
    world->runFor(platform::Clock::fromMilliseconds(900));
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path)) << "not before a second has passed";

    world->runFor(platform::Clock::fromMilliseconds(200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path); }, 2000));
    const QImage picture(path);
    EXPECT_EQ(picture.size(), QSize(1300, 820));
  }
  platform::UserDefaults::setStandard(previous);
  Snapshot::overrideRequested(std::nullopt);
}
