#pragma once
// The "default" metadata of the session manager: the default devices ("default.audio.sink",
// "default.audio.source") and the configured ones ("default.configured.audio.sink", …). Keeps a
// mirror of its global-subject keys and writes them. It is ready once the keys it had when bound
// have arrived (a round trip after binding); before that, what it holds is not yet what the
// session manager has. Every call on the loop thread or with the loop locked; `changed` and
// `ready` run there too.
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ambio::platform::hw::pipewire {

class PipeWireMetadata {
 public:
  PipeWireMetadata(std::function<void()> changed, std::function<void()> ready)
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

 private:
  static int onProperty(void* data, std::uint32_t subject, const char* key, const char* type, const char* value);
  static void onDone(void* data, int seq);
  void release();

  std::function<void()> changed_, ready_;
  pw_metadata* metadata_ = nullptr;
  std::uint32_t id_ = 0;
  spa_hook listener_{}, proxyListener_{};
  int readySeq_ = 0;
  bool isReady_ = false;
  std::map<std::string, std::string> values_;
};

}  // namespace ambio::platform::hw::pipewire
