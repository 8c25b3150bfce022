// The main window over an interface that stops calling while the output runs: after a second the
// header says "Salida detenida", the footer says why and every meter falls; when the interface
// calls again the window shows the output playing, by itself.
#include <QLabel>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "shell/UiTest.h"
#include "shell/console/FooterBar.h"
#include "shell/console/HeaderBar.h"
#include "shell/kit/StatusPill.h"
#include "support/EventLoop.h"

using namespace ambio;
using platform::Clock;

namespace {

class StoppedOutputWindow : public console_test::MainWindowFixture {
 protected:
  StoppedOutputWindow() : MainWindowFixture(platform::hw::Rig::defaultRig()) {}

  // Cycles and status ticks as the application runs them, a tenth of a second at a time.
  void run(double seconds) {
    for (int tick = 0; tick < static_cast<int>(seconds * 10 + 0.5); ++tick) {
      world->runFor(Clock::fromMilliseconds(100));
      audio->statusTick();
    }
    test::settle();
  }
};

}  // namespace

TEST_F(StoppedOutputWindow, TheHeaderAndFooterSayTheOutputStoppedAndTheMetersFall) {
  const std::optional<AudioDevice> interface = studio();
  ASSERT_TRUE(interface);
  SpeakerConfig config = SpeakerConfig::suggested(*interface, SpeakerLayout::s51);
  config.processSystemAudio = false;
  ASSERT_TRUE(store.setConfig(config));
  test::settle();
  MainView view(SharedObjects{&devices, &store, audio.get(), nullptr});
  view.setFixedSize(1400, 820);
  view.show();
  audio->playTest(1);
  run(0.5);
  ASSERT_EQ(view.headerBar()->outputPill()->text(), QStringLiteral("Salida activa"));
  ASSERT_TRUE(view.footerBar()->errorLine()->isHidden());
  ASSERT_GT(audio->peakDb(1), -40.0);

  world->stallDevice("studio-interface-1612", true);
  run(1.2);
  EXPECT_EQ(view.headerBar()->outputPill()->text(), QStringLiteral("Salida detenida"));
  EXPECT_FALSE(view.footerBar()->errorLine()->isHidden());
  EXPECT_EQ(view.footerBar()->errorText(), QStringLiteral("La interfaz dejó de pedir audio"));
  EXPECT_EQ(audio->peakDb(1), -200.0);
  uitest::saveArtifact(uitest::grab(view, {1400, 820}), QStringLiteral("main-window-output-stopped.png"));

  world->stallDevice("studio-interface-1612", false);
  run(0.3);
  EXPECT_EQ(view.headerBar()->outputPill()->text(), QStringLiteral("Salida activa"));
  EXPECT_TRUE(view.footerBar()->errorLine()->isHidden());
  EXPECT_GT(audio->peakDb(1), -40.0);
}
