/*
 * Sends an address to one replaceable opener, or, while none is set, to the capture-permission
 * pane or the desktop's URL handlers.
 */
#include "platform/desktop/Workspace.h"

#include <QDesktopServices>
#include <utility>

#include "platform/desktop/CapturePermissionPane.h"

namespace ambio::platform::Workspace {

namespace {

Opener& current() {
  static Opener opener;
  return opener;
}

}  // namespace

bool openURL(const QUrl& url) {
  // An invalid address, an empty QUrl included, is refused before an installed opener sees it.
  if (!url.isValid()) return false;
  return current() ? current()(url) : openWithDesktop(url);
}

Opener setOpener(Opener opener) { return std::exchange(current(), std::move(opener)); }

bool isPrivacyPane(const QUrl& url) {
  return url.scheme() == QLatin1String("x-apple.systempreferences") &&
         url.path() == QLatin1String("com.apple.preference.security") &&
         (url.query() == QLatin1String("Privacy_AudioCapture") || url.query() == QLatin1String("Privacy"));
}

bool openWithDesktop(const QUrl& url) {
  // Must precede the scheme test below: these addresses share that scheme and would be refused
  // too.
  if (isPrivacyPane(url)) {
    CapturePermissionPane::present();
    return true;
  }
  // Settings panes of the original platform do not exist here.
  if (url.scheme() == QLatin1String("x-apple.systempreferences")) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace ambio::platform::Workspace
