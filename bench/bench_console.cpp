// The console's main-thread costs on a 7.1.4 configuration (12 strips and the master strip in
// an offscreen main window of 1820 × 820, every meter moving):
// - one statistics tick: the coordinator copies the engine's status and every strip updates
//   and repaints its meter (goal < 2 ms; it happens ten times a second);
// - one trim-fader drag step end to end: the mouse event, the binding's write and the store's
//   save, the coordinator's chain rebuild handed to the render cycle one turn later, and the
//   repaint (goal < 2 ms, so a drag at 60 events a second never stutters), and its parts: the
//   store's publish and save, and the chain rebuild;
// - one statistics tick with the header bar and the unfolded room panel as well: pills, map
//   dots with their glows and meters (goal < 2 ms, wall time within 1.5× of it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <memory>

#include "RenderBench.h"
#include "audio/AudioSystem.h"
#include "audio/Snapshot.h"
#include "audio/devices/HandoffController.h"
#include "audio/engine/ChainBuilder.h"
#include "audio/model/SpeakerLimits.h"
#include "audio/store/SpeakerStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/memory/LargeBlocks.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "shell/MainView.h"
#include "shell/console/ChannelStripView.h"
#include "shell/console/HeaderBar.h"
#include "shell/console/MapPanel.h"
#include "shell/console/SpeakerMapView.h"
#include "shell/kit/AppStyle.h"
#include "shell/kit/VFader.h"

namespace {

using namespace ambio;
namespace hw = platform::hw;

// The application, the home-studio interface run by hand, the shared objects and the window.
struct Console {
  Console() {
    platform::returnLargeBlocksWhenFreed();  // the heap behaves as in the application
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_console";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    AppStyle::install(*app);
    // Saved to a property list on disk, as the application does.
    defaults = std::make_unique<platform::UserDefaults>(dir.filePath(QStringLiteral("defaults.plist")));
    platform::UserDefaults::setStandard(defaults.get());
    Snapshot::overrideRequested(false);
    platform::Clock::setManual(true);
    world = hw::World::install(hw::Rig::defaultRig(), {.statePath = {}, .manual = true});

    SpeakerConfig config = bench::sevenOneFour();
    config.deviceUID = QStringLiteral("studio-interface-1612");
    config.processSystemAudio = false;
    store = std::make_unique<SpeakerStore>(*defaults);
    store->setConfig(config);
    devices = std::make_unique<HandoffController>();
    audio = std::make_unique<AudioSystem>(*store, *defaults);
    settle();
    view = std::make_unique<MainView>(SharedObjects{devices.get(), store.get(), audio.get(), nullptr});
    view->setScrollStrips(false);
    view->resize(1820, 820);
    view->show();
    settle();
    render = std::make_unique<bench::RenderRig>(audio->output(), 16, 512);
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Ten cycles of noise: a little more than the 4800 frames between two meter reports.
  void renderTick() {
    for (int i = 0; i < 10; ++i) render->cycle();
  }

  QTemporaryDir dir;
  std::unique_ptr<platform::UserDefaults> defaults;
  std::unique_ptr<QApplication> app;
  std::shared_ptr<hw::World> world;
  std::unique_ptr<SpeakerStore> store;
  std::unique_ptr<HandoffController> devices;
  std::unique_ptr<AudioSystem> audio;
  std::unique_ptr<MainView> view;
  std::unique_ptr<bench::RenderRig> render;
};

Console& console() {
  static Console c;
  return c;
}

void BM_StatisticsTick(benchmark::State& state) {
  Console& c = console();
  for (auto _ : state) {
    state.PauseTiming();
    c.renderTick();  // new peaks on every channel
    state.ResumeTiming();
    c.audio->statusTick();
    QCoreApplication::processEvents();  // the window repaints what changed
  }
}
BENCHMARK(BM_StatisticsTick)->Unit(benchmark::kMicrosecond);

// Each move lands on the next 0.5 dB step of the trim, up ten steps from 0 dB and back down, so
// every event writes a new value and the drag never reaches the fader's +12 dB end, where moves
// would be clamped to no change. Every run starts from 0 dB again.
void BM_FaderDragStep(benchmark::State& state) {
  Console& c = console();
  SpeakerConfig config = *c.store->config();
  config.settings[Speaker::L].trimDb = 0;
  c.store->setConfig(config);
  Console::settle();
  VFader* fader = c.view->strips()[0]->trimFader();
  const QPointF press(fader->width() / 2.0, fader->height() / 2.0);
  constexpr auto trim = SpeakerLimits::trimDb;
  const double pxPerStep = fader->travel() * 0.5 / (trim.highest - trim.lowest);
  const auto send = [&](QEvent::Type type, QPointF pos) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, fader->mapToGlobal(pos), button, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fader, &event);
  };
  send(QEvent::MouseButtonPress, press);
  int step = 0;
  long unchanged = 0;
  for (auto _ : state) {
    const int phase = ++step % 20;
    const int steps = phase <= 10 ? phase : 20 - phase;  // 1, 2, ... 10, 9, ... 0, 1, ...
    const double before = fader->value();
    send(QEvent::MouseMove, press - QPointF(0, steps * pxPerStep));
    unchanged += fader->value() == before;
    QCoreApplication::processEvents();  // the coordinator's turn: chain rebuilt and handed over
  }
  send(QEvent::MouseButtonRelease, press);
  state.counters["unchanged_steps"] = static_cast<double>(unchanged);
  if (unchanged > 0) state.SkipWithError("a drag step left the trim unchanged");
}
BENCHMARK(BM_FaderDragStep)->Unit(benchmark::kMicrosecond);

// The part of a drag step spent before the coordinator's turn: the store publishes and saves
// the configuration (to the property list on disk) and the strips compare their settings.
void BM_ConfigurationWrite(benchmark::State& state) {
  Console& c = console();
  SpeakerConfig config = *c.store->config();
  for (auto _ : state) {
    config.settings[Speaker::L].trimDb = config.settings[Speaker::L].trimDb == 0 ? -0.5 : 0.0;
    c.store->setConfig(config);
  }
  QCoreApplication::processEvents();
}
BENCHMARK(BM_ConfigurationWrite)->Unit(benchmark::kMicrosecond);

// The coordinator's share of a drag step alone: the 7.1.4 chain built from the configuration
// (twelve speakers with their equalisers on sixteen outputs) and handed to the engine.
void BM_ChainRebuild(benchmark::State& state) {
  Console& c = console();
  const SpeakerConfig config = *c.store->config();
  for (auto _ : state) c.audio->output().setChain(ChainBuilder::build(config, {}, 16));
}
BENCHMARK(BM_ChainRebuild)->Unit(benchmark::kMicrosecond);

// Times the main thread gave up the processor to wait (for Qt's raster pool, say): voluntary
// context switches. Preemption by other programs is counted apart, so this stays put on a loaded
// machine where wall time does not.
long waitsSoFar() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// One statistics tick as the whole window takes it with the room panel unfolded: the header's
// pills (only those whose text or colour changed repaint), the twelve map dots with their glows
// and every meter (goal < 2 ms of main-thread time, and wall time within 1.5× of it: a tick that
// hands work to other threads waits for them).
void BM_StatisticsTickHeaderRoomAndMeters(benchmark::State& state) {
  Console& c = console();  // fresh defaults: the room panel is unfolded
  long waits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.renderTick();
    state.ResumeTiming();
    const long before = waitsSoFar();
    c.audio->statusTick();
    QCoreApplication::processEvents();
    waits += waitsSoFar() - before;
  }
  state.counters["waits_per_tick"] = static_cast<double>(waits) / static_cast<double>(state.iterations());
  state.counters["mapDots"] = c.view->mapPanel() ? static_cast<double>(c.view->mapPanel()->map()->dots().size()) : 0;
  state.counters["headerLevel"] = c.view->headerBar()->level();
}
BENCHMARK(BM_StatisticsTickHeaderRoomAndMeters)->Unit(benchmark::kMicrosecond);

}  // namespace
