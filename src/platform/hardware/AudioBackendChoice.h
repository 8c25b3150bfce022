#pragma once
// Which audio hardware the application uses, chosen once at start-up from AMBIO_AUDIO:
//   "virtual"  → the virtual studio;
//   "pipewire" → the PipeWire server, or a clear refusal when none answers;
//   unset/""   → the PipeWire server when one answers, else the virtual studio.
#include <optional>
#include <string>

namespace ambio::platform::hw {

enum class AudioBackendRequest { automatic, virtualStudio, pipewire, unknown };

AudioBackendRequest audioBackendRequest(const char* value);

// What to do for a request, given whether a PipeWire server answered: the backend to use, or
// the sentence to stop with.
struct AudioBackendDecision {
  bool usePipeWire = false;
  std::optional<std::string> error;
};
AudioBackendDecision decideAudioBackend(AudioBackendRequest request, bool serverAnswers);

// Reads AMBIO_AUDIO, connects when asked to and installs the chosen backend. Returns the
// sentence to stop with when the choice cannot be honoured (nothing is installed then).
// `picture`: the application only renders a picture of itself, of the virtual studio unless
// AMBIO_AUDIO asks for PipeWire.
std::optional<std::string> installAudioBackendFromEnvironment(bool picture = false);

}  // namespace ambio::platform::hw
