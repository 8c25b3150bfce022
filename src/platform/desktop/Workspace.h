#pragma once
// Opening an address the way the desktop does. The system-settings addresses of the privacy
// panes ("x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture", and
// "...?Privacy" for the privacy pane as a whole) open our own stand-in: the capture-permission
// pane of the virtual audio hardware. Other addresses go to the desktop's URL handlers.
//
// Main thread only.
#include <QUrl>
#include <functional>

namespace ambio::platform::Workspace {

using Opener = std::function<bool(const QUrl&)>;

// Opens the address with the current opener; true when something opened it.
bool openURL(const QUrl& url);

// Replaces the opener (tests) and returns the previous one; an empty opener restores the
// desktop's own.
Opener setOpener(Opener opener);

// The desktop's own opener.
bool openWithDesktop(const QUrl& url);

// Whether the address names one of the privacy panes we stand in for.
bool isPrivacyPane(const QUrl& url);

}  // namespace ambio::platform::Workspace
