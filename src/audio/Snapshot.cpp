/*
 * Reads the demo mode and its device label from the launch arguments and makes up the meter values
 * that go with it. Both argument readers cache their answer in a function-local static at the
 * first call, while the test override sits in an atomic that is loaded at every call and wins over
 * the cached flag.
 */
#include "audio/Snapshot.h"

#include <QCoreApplication>
#include <QStringList>
#include <atomic>

namespace ambio::Snapshot {
namespace {

// Callers cache the result, so a first call before the application object exists fixes "not
// requested" or "no label" for the whole process.
QStringList arguments() { return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList{}; }

// -1: follow the launch arguments; 0 or 1: set by a test.
std::atomic<int> overridden{-1};

constexpr double kDemoDb[] = {-11, -12, -9, -17, -19, -20, -24, -23, -27, -26, -40, -40, -40, -40, -29, -30};

}  // namespace

bool requested() {
  static const bool fromArguments = arguments().contains(QStringLiteral("--snapshot"));
  const int forced = overridden.load();
  return forced < 0 ? fromArguments : forced == 1;
}

std::optional<QString> deviceLabel() {
  static const std::optional<QString> label = [] {
    const QStringList args = arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--device-label"));
    // A "--device-label" that comes last has no value after it and counts as absent.
    return at >= 0 && at + 1 < args.size() ? std::optional<QString>(args[at + 1]) : std::nullopt;
  }();
  return label;
}

OutputEngine::Stats demoStats(std::int64_t n) {
  OutputEngine::Stats stats;
  stats.running = true;
  stats.capture = OutputEngine::CaptureState::active();
  stats.outChannels = n;
  for (std::int64_t i = 0; i < n; ++i) stats.channelPeaksDb.push_back(i < 16 ? kDemoDb[i] : -200.0);
  return stats;
}

void overrideRequested(std::optional<bool> value) { overridden.store(value ? int(*value) : -1); }

}  // namespace ambio::Snapshot
