// What the running application costs, state by state: the process's and the main thread's CPU
// (from /proc, over a stretch of seconds) and its resident memory. bench/measure-cost runs it;
// the application is built in this process as app/main.cpp builds it (bench/AppLaunch.h) and
// driven as a user would, through the same objects the window's controls call.
//
//   ambio_cost studio SECONDS    the built-in virtual studio from a first launch: the window with
//                                the checklist; 7.1.4 with "Música" playing through the tap, the
//                                window open and with the room folded; a calibration of the
//                                simulated room up to its results; the window closed. Memory
//                                before, at the peak of and after the calibration.
//   ambio_cost pipewire [open|closed]
//                                on PipeWire (AMBIO_AUDIO=pipewire): the busy 7.1.4 chain on
//                                "virtual-interface-714" with system audio on, the window left
//                                open or closed (the default); prints "ready" and the tap's
//                                name, and runs until it is ended. The script plays into the
//                                tap and reads this process's CPU from outside.
//   ambio_cost filter-chain      prints the configuration of PipeWire's own filter-chain doing
//                                the same chain, for `pipewire -c`.
//   ambio_cost soak MINUTES      the studio in 7.1.4 with "Música" playing through the tap and
//                                the window open, for MINUTES: the resident size and what the
//                                allocator holds, once a minute (docs/costs.md, "A long run").
//
// Without a system tray, closing the last window would quit; here the application stays, as it
// does with its menu-bar item.
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "AppLaunch.h"
#include "FilterChainConfig.h"
#include "RenderBench.h"
#include "audio/AudioSystem.h"
#include "audio/devices/HandoffController.h"
#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "calibration/settings/CalibrationSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/pipewire/PipeWireHardware.h"
#include "shell/MainView.h"

namespace {

using namespace ambio;

// ---- /proc ----------------------------------------------------------------------------------

long long ticksOf(const std::string& statPath) {
  std::ifstream in(statPath);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

double statusMB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
  return 0;
}

// What the allocator holds: in use by the program, and free but kept from the system.
std::string heap() {
  const struct mallinfo2 m = mallinfo2();
  char text[96];
  std::snprintf(text, sizeof text, "heap in use %.0f MB, free but kept %.0f MB",
                static_cast<double>(m.uordblks + m.hblkhd) / 1048576.0, static_cast<double>(m.fordblks) / 1048576.0);
  return text;
}

// The peak resident size starts again from the present one.
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

const pid_t mainThread = static_cast<pid_t>(syscall(SYS_gettid));

struct Sample {
  long long process = 0, main = 0;
  QElapsedTimer wall;
  static Sample now() {
    Sample s;
    s.process = ticksOf("/proc/self/stat");
    s.main = ticksOf("/proc/self/task/" + std::to_string(mainThread) + "/stat");
    s.wall.start();
    return s;
  }
};

// ---- driving --------------------------------------------------------------------------------

// The driver runs outside the application's event loop and waits in loops of its own, which
// never delete what was deleted later from outside them: it deletes those first, as the
// application's loop does once the step that asked for it returns.
void waitFor(double seconds) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > seconds * 1000) return false;
    waitFor(0.05);
  }
  return true;
}

// One row of the table: the state held for `seconds`.
void measure(const char* state, double seconds) {
  const Sample start = Sample::now();
  waitFor(seconds);
  const double wall = static_cast<double>(start.wall.elapsed()) / 1000.0;
  const Sample end = Sample::now();
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double process = 100.0 * static_cast<double>(end.process - start.process) / tick / wall;
  const double main = 100.0 * static_cast<double>(end.main - start.main) / tick / wall;
  std::printf("| %s | %.1f %% | %.1f %% | %.0f MB |\n", state, process, main, statusMB("VmRSS:"));
  std::fflush(stdout);
}

void fail(const char* what) {
  std::fprintf(stderr, "ambio_cost: %s\n", what);
  std::exit(1);
}

MainView& mainView(AmbioApp& app) {
  return *static_cast<MainView*>(app.mainWindow().centralWidget());
}

std::optional<AudioDevice> device(AmbioApp& app, const QString& uid) {
  for (const AudioDevice& d : app.devices().devices())
    if (d.uid == uid) return d;
  return std::nullopt;
}

// The user picks the studio interface and 7.1.4, processes the system's audio, makes the
// interface the system output (the music follows it into the tap) and closes the checklist.
void playMusic(AmbioApp& app, MainView& view) {
  const auto studio = device(app, QStringLiteral("studio-interface-1612"));
  if (!studio) fail("no studio interface");
  SpeakerConfig config = SpeakerConfig::suggested(*studio, SpeakerLayout::s714);
  config.processSystemAudio = true;
  app.speakers().setConfig(config);
  app.audio().makeSystemOutput(*studio);
  view.setShowSetup(false);
  if (!waitUntil([&] { return app.audio().stats().running; }, 10)) fail("the output never started");
}

int studio(AmbioApp& app, double seconds) {
  app.showMainWindow();
  MainView& view = mainView(app);
  if (!waitUntil([&] { return view.showSetup(); }, 10)) fail("the checklist never opened");
  waitFor(2);
  std::printf("| state | process CPU (one core = 100 %%) | main thread | RSS |\n|---|---|---|---|\n");
  measure("first launch, window and checklist open, idle", seconds);

  playMusic(app, view);
  waitFor(3);
  measure("music playing, window open", seconds);
  view.toggleRoom();
  waitFor(2);
  measure("music playing, room panel folded", seconds);
  view.toggleRoom();
  waitFor(2);

  // A calibration of the simulated room: one point, no countdown.
  CalibrationSettings settings = CalibrationSettings::load(platform::UserDefaults::standard());
  settings.micUID = QStringLiteral("usb-measurement-mic-0001");
  settings.positions = 1;
  settings.countdownSec = 0;
  settings.save(platform::UserDefaults::standard());
  const double before = statusMB("VmRSS:");
  std::fprintf(stderr, "memory before the wizard: %s\n", heap().c_str());
  resetPeak();
  view.setShowCalibration(true);
  auto* sheet = qobject_cast<CalibrationView*>(view.calibrationSheet());
  if (!sheet) fail("no calibration sheet");
  RoomCalibrator& cal = sheet->calibrator();
  using Kind = RoomCalibrator::Phase::Kind;
  waitFor(1);
  sheet->trigger(FooterModel::Action::start);
  if (!waitUntil([&] { return cal.phase().kind() == Kind::waitingForPosition; }, 60)) fail("no position step");
  cal.confirmPosition();
  if (!waitUntil([&] { return cal.phase().kind() == Kind::levels || cal.error(); }, 600)) fail("no levels step");
  if (cal.error()) fail(cal.error()->toUtf8().constData());
  sheet->trigger(FooterModel::Action::proceed);
  if (!waitUntil([&] { return cal.phase().kind() == Kind::results || cal.error(); }, 600)) fail("no results");
  if (cal.error()) fail(cal.error()->toUtf8().constData());
  waitFor(2);
  const double atResults = statusMB("VmRSS:");
  measure("after a calibration, results step shown", seconds);
  const double peak = statusMB("VmHWM:");

  QPointer<CalibrationView> closing = sheet;
  sheet->trigger(FooterModel::Action::dismiss);
  waitFor(3);
  std::fprintf(stderr, "sheet %s\n", closing ? "still there" : "deleted");
  const double afterClose = statusMB("VmRSS:");
  std::fprintf(stderr, "memory after the wizard: %s\n", heap().c_str());
  app.mainWindow().close();
  waitFor(2);
  measure("after a calibration, window closed (tray only), music playing", seconds);
  const double afterWhile = statusMB("VmRSS:");
  std::fprintf(stderr, "memory at the end: %s\n", heap().c_str());
  malloc_trim(0);
  std::fprintf(stderr, "after malloc_trim: RSS %.0f MB, %s\n", statusMB("VmRSS:"), heap().c_str());
  std::printf("\n| memory | RSS |\n|---|---|\n| before the wizard opened | %.0f MB |\n"
              "| peak during the calibration | %.0f MB |\n| at the results step | %.0f MB |\n"
              "| 3 s after the wizard closed | %.0f MB (%+.0f %%) |\n"
              "| with the window closed, %.0f s later | %.0f MB (%+.0f %%) |\n",
              before, peak, atResults, afterClose, 100 * (afterClose / before - 1), seconds + 2, afterWhile,
              100 * (afterWhile / before - 1));
  return 0;
}

int soak(AmbioApp& app, int minutes) {
  app.showMainWindow();
  MainView& view = mainView(app);
  waitFor(1);
  playMusic(app, view);
  std::printf("| minute | RSS | heap in use | free but kept | mappings |\n|---|---|---|---|---|\n");
  for (int minute = 0; minute <= minutes; ++minute) {
    if (minute > 0) waitFor(60);
    const struct mallinfo2 m = mallinfo2();
    std::ifstream maps("/proc/self/maps");
    const auto mappings = std::count(std::istreambuf_iterator<char>(maps), {}, '\n');
    std::printf("| %d | %.1f MB | %.1f MB | %.1f MB | %ld |\n", minute, statusMB("VmRSS:"),
                static_cast<double>(m.uordblks + m.hblkhd) / 1048576.0, static_cast<double>(m.fordblks) / 1048576.0,
                static_cast<long>(mappings));
    std::fflush(stdout);
  }
  // Ends without tearing anything down: a heap profiler (heaptrack) then counts what the run
  // holds at its end as never freed, and two runs of different lengths show what grows.
  std::_Exit(0);
}

int pipewire(AmbioApp& app, bool closeWindow) {
  SpeakerConfig config = bench::sevenOneFour();
  config.deviceUID = QStringLiteral("virtual-interface-714");
  config.processSystemAudio = true;
  app.speakers().setConfig(config);
  app.showMainWindow();
  mainView(app).setShowSetup(false);
  if (!waitUntil([&] { return app.audio().stats().running; }, 10)) fail("the output never started");
  waitFor(2);
  // The tap: the capture sink the programs play into.
  const auto backend = std::dynamic_pointer_cast<platform::hw::pipewire::PipeWireHardware>(platform::hw::HardwareBackend::current());
  if (!backend) fail("not on PipeWire (AMBIO_AUDIO=pipewire)");
  if (!waitUntil([&] { return !backend->captureSinkName().empty(); }, 10)) fail("no tap");
  if (closeWindow) app.mainWindow().close();
  waitFor(1);
  std::printf("ready %s\n", backend->captureSinkName().c_str());
  std::fflush(stdout);
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "filter-chain") {
    std::fputs(bench::filterChainConfig().c_str(), stdout);
    return 0;
  }
  const double seconds = argc > 2 && mode == "studio" ? std::atof(argv[2]) : 30;
  if (mode != "studio" && mode != "pipewire" && mode != "soak") {
    std::fprintf(stderr,
                 "usage: ambio_cost studio [SECONDS] | ambio_cost soak MINUTES | ambio_cost pipewire [open|closed] | "
                 "ambio_cost filter-chain\n");
    return 2;
  }
  auto launched = bench::launchApp(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  if (mode == "soak") return soak(*launched.app, argc > 2 ? std::atoi(argv[2]) : 20);
  return mode == "studio" ? studio(*launched.app, seconds)
                          : pipewire(*launched.app, std::strcmp(argc > 2 ? argv[2] : "closed", "open") != 0);
}
