#include "shell/app/QuitOnSignals.h"

#include <QApplication>
#include <QWidget>
#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/plugins/PluginHangWatch.h"

namespace ambio::QuitOnSignals {

namespace {

int wakePipe[2] = {-1, -1};
std::atomic<bool> terminatedBySignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Async-signal-safe: one byte into the pipe and atomic stores, nothing else.
void onSignal(int signal) {
  if (signal == SIGTERM) terminatedBySignal.store(true);
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
  platform::PluginHangWatch::quitRequested();
}

}  // namespace

void install() {
  if (wakePipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakePipe) != 0) return;
  auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char byte = 0;
    [[maybe_unused]] const auto n = ::read(wakePipe[0], &byte, 1);
    // After the event loop has ended, a box may still ask about unsaved settings: a signal
    // answers it as closing it does, and the application goes.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
}

bool terminated() { return terminatedBySignal.load(); }

}  // namespace ambio::QuitOnSignals
