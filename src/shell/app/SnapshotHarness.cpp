#include "shell/app/SnapshotHarness.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "audio/AudioSystem.h"
#include "platform/time/ClockTimer.h"
#include "shell/app/LoginItem.h"
#include "shell/MainView.h"

namespace ambio::Snapshot {
namespace {

constexpr int kDefaultWidth = 1820;
constexpr int kMainHeight = 820;
constexpr double kCaptureDelaySeconds = 1.0;

// The argument right after the first occurrence of name, when there is one.
std::optional<QString> valueAfter(const QStringList& arguments, const QString& name) {
  const auto at = arguments.indexOf(name);
  if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
  return arguments[at + 1];
}

// The off-screen window with its picture; it owns the login item the picture was given.
QWidget* pictureWindow(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio, QSize size) {
  auto* window = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool);
  window->setAttribute(Qt::WA_DontShowOnScreen);
  auto* login = new LoginItem(window);
  auto* view = new MainView(SharedObjects{&devices, &speakers, &audio, login}, window);
  view->setScrollStrips(false);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  window->setFixedSize(size);
  window->move(-20000, -20000);
  return window;
}

// One picture at a time: after it the application ends.
bool rendering = false;

}  // namespace

std::optional<Request> requestFrom(const QStringList& arguments) {
  const auto path = valueAfter(arguments, QStringLiteral("--snapshot"));
  if (!path) return std::nullopt;
  int width = kDefaultWidth;
  if (const auto value = valueAfter(arguments, QStringLiteral("--width"))) {
    bool ok = false;
    const double points = value->toDouble(&ok);
    // A picture needs a positive width that fits a widget; anything else reads as unreadable.
    if (ok && points >= 1 && points <= QWIDGETSIZE_MAX) width = static_cast<int>(points);
  }
  return Request{*path, QSize(width, kMainHeight), arguments.contains(QStringLiteral("--bypass"))};
}

void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio) {
  runIfRequested(devices, speakers, audio, QCoreApplication::arguments());
}

void runIfRequested(HandoffController& devices, SpeakerStore& speakers, AudioSystem& audio,
                    const QStringList& arguments) {
  const auto request = requestFrom(arguments);
  if (!request || rendering) return;
  rendering = true;
  if (request->bypass) audio.setBypass(true);
  QPointer<QWidget> window = pictureWindow(devices, speakers, audio, request->size);
  window->show();
  platform::ClockTimer::singleShot(platform::Clock::fromSeconds(kCaptureDelaySeconds), window,
                                   [window, path = request->path] {
                                     // A picture that cannot be written leaves no file; the
                                     // application ends all the same.
                                     window->grab().toImage().save(path, "PNG");
                                     window->deleteLater();
                                     rendering = false;
                                     QCoreApplication::exit(0);
                                   });
}

}  // namespace ambio::Snapshot
