#pragma once
// Ends the application on SIGINT and SIGTERM the way quitting from the interface does: the
// signal only wakes the event loop, which then quits normally (so every about-to-quit handler
// runs on the main thread). It also tells the plug-in hang watch, which ends the process should
// a plug-in that does not return keep the main thread from ever getting there. A signal while a
// modal box is open closes it first.
namespace ambio::QuitOnSignals {

void install();

// A SIGTERM asked the application to end (a logout, a service manager): nobody may be there to
// answer a box. SIGINT, typed at a terminal, has someone there.
bool terminated();

}  // namespace ambio::QuitOnSignals
