#pragma once
// The process's one LV2 world: the installed plug-ins (read once from LV2_PATH), the URID map
// every instance shares, the host features and the folder plug-in files are kept in. Not for
// the real-time thread. The world is guarded by lock(); the URID map has its own lock, since
// plug-ins may map URIs from any of their threads; plug-ins are created one at a time, each in
// its creationTurn(), which only loads take.
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plugins/AudioComponent.h"
#include "platform/plugins/CreationTurns.h"
#include "platform/plugins/Lv2Description.h"

namespace ambio::platform::lv2 {

// The longest block any instance is ever run with; announced to plug-ins at instantiation.
inline constexpr std::uint32_t kMaxBlockFrames = 4096;
// The block length announced as nominal when the device's cycle is not known.
inline constexpr std::uint32_t kDefaultCycleFrames = 512;

class Host {
 public:
  static Host& shared();

  std::unique_lock<std::mutex> lock() { return std::unique_lock(worldMutex_); }
  // LV2 lets no two plug-ins' instantiate() run at once. A creation that does not come back
  // within `patience` (one that hangs) stops holding up the others (see CreationTurns).
  CreationTurns::Turn creationTurn(std::chrono::milliseconds patience) { return creationTurns_.take(patience); }
  LilvWorld* world() const { return world_; }

  LV2_URID_Map* map() { return &map_; }
  LV2_URID_Unmap* unmap() { return &unmap_; }
  LV2_URID urid(const char* uri) { return map_.map(map_.handle, uri); }

  struct Entry {
    AudioComponent component;
    const LilvPlugin* plugin = nullptr;
  };
  // The usable plug-ins, in the world's order. Call with lock() held.
  const std::vector<Entry>& catalogue();
  const Entry* find(const ComponentDescription& description);

  // What the plug-ins' descriptions say, read from this world. Call with lock() held.
  const Description& description() const { return *description_; }

  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

 private:
  Host();
  void scan();

  std::mutex worldMutex_;
  CreationTurns creationTurns_;
  LilvWorld* world_ = nullptr;
  std::unique_ptr<Description> description_;
  bool scanned_ = false;
  std::vector<Entry> catalogue_;

  LV2_URID_Map map_{};
  LV2_URID_Unmap unmap_{};
};

// The authority of a URI ("lv2plug.in" for "http://lv2plug.in/plugins/eg-amp"); empty when the
// URI has none.
std::string uriAuthority(const std::string& uri);

// Where the files a plug-in makes or maps live: one folder per component inside the
// application's data folder. Not created here: the make-path feature creates what it hands out.
std::string pluginFilesFolder(const ComponentDescription& description);

}  // namespace ambio::platform::lv2
