#pragma once
// Screenshot mode as the audio core sees it: the flag read from the launch arguments, the
// device label the header shows instead of the interface name, and the demo meter table the
// coordinator publishes instead of the engine's status. The harness that renders the picture
// belongs to the shell.
#include <QString>
#include <cstdint>
#include <optional>

#include "audio/engine/OutputEngine.h"

namespace ambio::Snapshot {

// True when the launch arguments hold "--snapshot" (exact, any position). Read once.
bool requested();
// The argument after the first "--device-label", when there is one. Read once.
std::optional<QString> deviceLabel();
// Running, capture active, n channels with the demo levels (-200 from the 17th on).
OutputEngine::Stats demoStats(std::int64_t outChannels);

// Tests switch the mode on or off; none goes back to the launch arguments.
void overrideRequested(std::optional<bool> requested);

}  // namespace ambio::Snapshot
