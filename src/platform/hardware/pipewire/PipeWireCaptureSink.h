#pragma once
// The tap: a null sink of the application's own (it lives only as long as this connection)
// made the configured default output, so every program that follows the default plays into it
// and is heard only through the application. It holds the default only while it is the default:
// another output chosen on the desktop ends that, and there is nothing to hand back then.
// Handing back restores the default configured before (or clears it when there was none); a
// sink that dies with the application makes the session manager move the programs back on its
// own.
//
// Every call on the loop thread or with the loop locked.
#include <pipewire/pipewire.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ambio::platform::hw::pipewire {

class PipeWireMetadata;

class PipeWireCaptureSink {
 public:
  struct Spec {
    std::string nodeName;              // starts with kOwnNodePrefix
    std::string description;
    int channels = 2;
    std::vector<std::string> positions;  // the interface's, so programs land on its channels
    std::uint32_t rate = 48000;
  };

  PipeWireCaptureSink(pw_core* core, Spec spec);
  ~PipeWireCaptureSink();
  PipeWireCaptureSink(const PipeWireCaptureSink&) = delete;
  PipeWireCaptureSink& operator=(const PipeWireCaptureSink&) = delete;

  bool ok() const { return proxy_ != nullptr; }
  // The node's global id once the server has it, else SPA_ID_INVALID.
  std::uint32_t nodeId() const;
  const Spec& spec() const { return spec_; }

  // Makes the sink the configured default, remembering what was configured before. Until the
  // metadata is ready (a server just started, its session manager not yet up) the sink waits:
  // call again once it is.
  void takeDefault(PipeWireMetadata& metadata);
  // Restores the remembered default (once).
  void handBack(PipeWireMetadata& metadata);
  // Someone else configured another default (`metadataValue`; nullopt: the key was cleared): the
  // sink no longer holds it and hands nothing back.
  void defaultConfiguredElsewhere(const std::optional<std::string>& metadataValue);
  // A default output chosen while the sink holds the default (or held by a sink of a server that
  // went away): handed back instead of the old one. nullopt: clear the key.
  void setDefaultToHandBack(std::optional<std::string> metadataValue) { previous_ = std::move(metadataValue); }
  const std::optional<std::string>& defaultToHandBack() const { return previous_; }
  bool holdsDefault() const { return holding_; }
  // A sink made in place of `old` (under another name): it hands back what `old` was to, and once
  // it is ready (`takeOver`) it holds the default if `old` did, at the volume `old` had.
  void succeed(const PipeWireCaptureSink& old);
  void takeOver(PipeWireCaptureSink& old, PipeWireMetadata& metadata);
  bool waitsForDefault() const { return waiting_; }

 private:
  Spec spec_;
  pw_proxy* proxy_ = nullptr;
  bool holding_ = false;
  bool waiting_ = false;
  std::optional<std::string> previous_;  // the configured default before; nullopt: none
  // Its volume and mute as the server last reported them (desktop volume keys act on them).
  static void onParam(void* data, int seq, std::uint32_t id, std::uint32_t index, std::uint32_t next,
                      const spa_pod* param);
  spa_hook listener_{};
  std::vector<float> channelVolumes_;
  std::optional<bool> mute_;
};

}  // namespace ambio::platform::hw::pipewire
