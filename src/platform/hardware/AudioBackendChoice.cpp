/*
 * Turns the AMBIO_AUDIO setting into an installed audio backend. The value is parsed into a
 * request, a connection is tried if the request allows one, and a decision is drawn from the two.
 * Parsing and deciding touch neither the environment nor a server, so both can be exercised with
 * plain values.
 */
#include "platform/hardware/AudioBackendChoice.h"

#include <cstdlib>
#include <cstring>

#include "platform/hardware/HardwareBackend.h"
#include "platform/hardware/pipewire/PipeWireHardware.h"

namespace ambio::platform::hw {

AudioBackendRequest audioBackendRequest(const char* value) {
  if (!value || !*value) return AudioBackendRequest::automatic;
  if (std::strcmp(value, "virtual") == 0) return AudioBackendRequest::virtualStudio;
  if (std::strcmp(value, "pipewire") == 0) return AudioBackendRequest::pipewire;
  // Matching is exact and case-sensitive: "PipeWire" ends here and stops the start with an error.
  return AudioBackendRequest::unknown;
}

AudioBackendDecision decideAudioBackend(AudioBackendRequest request, bool serverAnswers) {
  switch (request) {
    case AudioBackendRequest::virtualStudio: return {false, std::nullopt};
    case AudioBackendRequest::automatic: return {serverAnswers, std::nullopt};
    case AudioBackendRequest::pipewire:
      if (serverAnswers) return {true, std::nullopt};
      return {false, "AMBIO_AUDIO=pipewire: no PipeWire server answers (is it running for this user? "
                     "PIPEWIRE_REMOTE and XDG_RUNTIME_DIR say where to find it)"};
    case AudioBackendRequest::unknown: break;
  }
  return {false, "AMBIO_AUDIO must be \"pipewire\" or \"virtual\""};
}

std::optional<std::string> installAudioBackendFromEnvironment(bool picture) {
  auto request = audioBackendRequest(std::getenv("AMBIO_AUDIO"));
  // Only the automatic request is narrowed, so an explicit "pipewire" still holds for a picture.
  if (picture && request == AudioBackendRequest::automatic) request = AudioBackendRequest::virtualStudio;
  std::shared_ptr<pipewire::PipeWireHardware> server;
  if (request == AudioBackendRequest::automatic || request == AudioBackendRequest::pipewire)
    server = pipewire::PipeWireHardware::connect();
  // For a virtual or unknown request no connection was tried, so serverAnswers is false here.
  const auto decision = decideAudioBackend(request, server != nullptr);
  if (decision.error) return decision.error;
  HardwareBackend::install(decision.usePipeWire ? server : nullptr);
  return std::nullopt;
}

}  // namespace ambio::platform::hw
