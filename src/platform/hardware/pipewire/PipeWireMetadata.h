#pragma once
// The "default" metadata of the session manager: the default devices ("default.audio.sink",
// "default.audio.source") and the configured ones ("default.configured.audio.sink", …). Keeps a
// mirror of its global-subject keys and writes them. It is ready once the keys it had when bound
// have arrived (a round trip after binding); before that, what it holds is not yet what the
// session manager has. A key this client wrote is "being written" until the server has sent the
// change back (or answered a round trip after it): changes of it seen meanwhile are older ones.
// Every call on the loop thread or with the loop locked; `changed` and `ready` run there too.
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ambio::platform::hw::pipewire {

// The keys of the default devices a user or a program configures.
inline constexpr const char* kConfiguredSinkKey = "default.configured.audio.sink";
inline constexpr const char* kConfiguredSourceKey = "default.configured.audio.source";

class PipeWireMetadata {
 public:
  // `changed` gets the key that changed (empty: every key, the metadata was cleared or let go of).
  PipeWireMetadata(std::function<void(const std::string& key)> changed, std::function<void()> ready)
      : changed_(std::move(changed)), ready_(std::move(ready)) {}
  ~PipeWireMetadata();
  PipeWireMetadata(const PipeWireMetadata&) = delete;
  PipeWireMetadata& operator=(const PipeWireMetadata&) = delete;

  // Binds the metadata global `id` (the newest one named "default" wins).
  void bind(pw_registry* registry, std::uint32_t id);
  void unbindIf(std::uint32_t id);
  // Lets go of it without a word (the server has gone).
  void forget() { release(); }
  bool bound() const { return metadata_ != nullptr; }
  bool ready() const { return metadata_ != nullptr && isReady_; }

  const std::map<std::string, std::string>& values() const { return values_; }
  std::optional<std::string> value(const std::string& key) const;
  // Writes (or, with no value, clears) a key of the global subject.
  void set(const std::string& key, const std::optional<std::string>& json);
  // Sends a program's stream to the sink named (or, with none, lets it follow the default
  // again), as `pactl move-sink-input` does: the session manager moves it there.
  void setTarget(std::uint32_t stream, const std::optional<std::string>& sinkName);
  // Whether a write of this client to the key has not come back yet.
  bool writing(const std::string& key) const { return pending_.count(key) > 0; }

 private:
  static int onProperty(void* data, std::uint32_t subject, const char* key, const char* type, const char* value);
  static void onDone(void* data, int seq);
  void release();

  std::function<void(const std::string& key)> changed_;
  std::function<void()> ready_;
  pw_metadata* metadata_ = nullptr;
  std::uint32_t id_ = 0;
  spa_hook listener_{}, proxyListener_{};
  int readySeq_ = 0;
  bool isReady_ = false;
  std::map<std::string, std::string> values_;
  struct Write {
    std::optional<std::string> value;
    int seq = 0;  // of the round trip sent after it
  };
  std::map<std::string, Write> pending_;
};

}  // namespace ambio::platform::hw::pipewire
