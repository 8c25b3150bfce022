// Start-up: from starting the process to the main window's first frame drawn (goal < 0.5 s).
// Each iteration starts this program again as a child that builds the application as
// app/main.cpp does, in a fresh configuration home (a first launch, empty), shows the main
// window and says when its first paint has been flushed; the parent times the whole, the
// loading of the libraries included. Headless (Qt's offscreen platform) unless a display is set.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEvent>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AppLaunch.h"

extern char** environ;

namespace {

constexpr const char* kChildFlag = "--first-frame-child";

// In the child: the first paint of the main window, reported once its flush is done.
class FirstFrame : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // Runs after the paint's flush, in the next turn of the event loop.
      QTimer::singleShot(0, [] {
        std::fputs("drawn\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

int child(int argc, char** argv) {
  auto launched = ambio::bench::launchApp(argc, argv);
  FirstFrame first;
  launched.app->mainWindow().installEventFilter(&first);
  launched.app->showMainWindow();
  return launched.qt->exec();
}

struct Start {
  double seconds = -1;  // negative: it never reported
  double cpuSeconds = 0;  // the child's, all threads, to its exit
};

// Starts the child with its own homes and waits for its report.
Start timeOneStart(const char* self) {
  QTemporaryDir home;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
        entry.rfind("XDG_CACHE_HOME=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  const std::string base = home.path().toStdString();
  env.push_back("XDG_CONFIG_HOME=" + base + "/config");
  env.push_back("XDG_DATA_HOME=" + base + "/data");
  env.push_back("XDG_CACHE_HOME=" + base + "/cache");
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(kChildFlag), nullptr};
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int failed = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  Start result;
  if (!failed) {
    std::string said;
    char buffer[256];
    ssize_t n = 0;
    while (said.find("drawn\n") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
      said.append(buffer, static_cast<std::size_t>(n));
    if (said.find("drawn\n") != std::string::npos)
      result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  }
  close(out[0]);
  return result;
}

std::string selfPath;

void BM_StartupToFirstFrame(benchmark::State& state) {
  double longest = 0, cpu = 0;
  for (auto _ : state) {
    const Start start = timeOneStart(selfPath.c_str());
    if (start.seconds < 0) {
      state.SkipWithError("the application never drew its window");
      return;
    }
    state.SetIterationTime(start.seconds);
    longest = std::max(longest, start.seconds);
    cpu += start.cpuSeconds;
  }
  state.counters["longest_ms"] = longest * 1000;
  state.counters["child_cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return child(argc, argv);
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  selfPath = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
