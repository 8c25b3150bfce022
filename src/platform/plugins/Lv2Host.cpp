/*
 * Keeps the process's single lilv world and answers component lookups from it. The first lookup
 * fills the catalogue: the bundles are loaded, each plug-in is put to Description::usable(), and
 * those that pass are stored with their component. The functions in AudioComponentManager take the
 * world's lock themselves, while Host's own catalogue() and find() expect the caller to hold it.
 * URIDs live in a separate table with its own mutex, so mapping one never waits for the world.
 */
#include "platform/plugins/Lv2Host.h"

#include <lv2/urid/urid.h>

#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <deque>
#include <unordered_map>

#include "platform/plugins/Lv2Bundles.h"

namespace ambio::platform::lv2 {

namespace {

// URIDs are handed out in order from 1 and never forgotten.
class UridTable {
 public:
  LV2_URID map(const char* uri) {
    std::lock_guard guard(mutex_);
    auto found = ids_.find(uri);
    if (found != ids_.end()) return found->second;
    uris_.emplace_back(uri);
    // Taken after the append, so the first URI gets 1 and 0 is never given out. A URI seen before
    // has already returned with its earlier number.
    auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uris_.back(), id);
    return id;
  }
  const char* unmap(LV2_URID id) {
    std::lock_guard guard(mutex_);
    // Number 1 is element 0; zero or a number not yet given out yields null. The pointer stays
    // good after the lock is released, because strings are never removed.
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> uris_;  // a deque keeps the unmapped strings in place
  std::unordered_map<std::string, LV2_URID> ids_;
};

UridTable& uridTable() {
  static UridTable* table = new UridTable;  // outlives the plug-ins released at exit
  return *table;
}

// A null URI maps to 0, which no real URI has.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) { return uri ? uridTable().map(uri) : 0; }
const char* unmapUri(LV2_URID_Unmap_Handle, LV2_URID id) { return uridTable().unmap(id); }

}  // namespace

Host& Host::shared() {
  // Never destroyed: units released at exit still unload their libraries through it.
  static Host* host = new Host;
  return *host;
}

Host::Host() {
  map_ = {nullptr, mapUri};
  unmap_ = {nullptr, unmapUri};
  world_ = lilv_world_new();
  // Needs the world made just above, since Description creates its nodes in it at once.
  description_ = std::make_unique<Description>(world_);
}

void Host::scan() {
  // Set even if nothing usable turns up, because the bundles may be loaded only once per world.
  scanned_ = true;
  for (const std::string& bundle : loadBundles(world_, searchPath()))
    std::fprintf(stderr, "tessaro-ambio: plug-in bundle %s left out: lilv cannot read its manifest safely\n",
                 bundle.c_str());
  const LilvPlugins* plugins = lilv_world_get_all_plugins(world_);
  LILV_FOREACH(plugins, i, plugins) {
    const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
    // usable() must come first: component() looks through the ports for MIDI. The plugin pointer
    // kept here is the world's and is not freed.
    if (description_->usable(plugin)) catalogue_.push_back({description_->component(plugin), plugin});
  }
}

const std::vector<Host::Entry>& Host::catalogue() {
  if (!scanned_) scan();
  return catalogue_;
}

// The entry returned stays in place, as the catalogue does not change after its scan.
const Host::Entry* Host::find(const ComponentDescription& description) {
  for (const Entry& entry : catalogue())
    if (entry.component.description == description) return &entry;
  return nullptr;
}

std::string uriAuthority(const std::string& uri) {
  auto scheme = uri.find("://");
  if (scheme == std::string::npos) return {};
  auto start = scheme + 3;
  auto end = uri.find_first_of("/?#", start);
  return uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string pluginFilesFolder(const ComponentDescription& description) {
  char leaf[32];
  // Two codes of eight hex digits and a dash take 18 bytes with the final zero, well within leaf.
  std::snprintf(leaf, sizeof leaf, "%08x-%08x", description.subType, description.manufacturer);
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QString folder = QDir(base).filePath(QStringLiteral("Tessaro Ambio/Plugins/") + QString::fromLatin1(leaf));
  return QDir::cleanPath(QDir(folder).absolutePath()).toStdString();
}

}  // namespace ambio::platform::lv2

namespace ambio::platform::AudioComponentManager {

namespace {
// Zero in a pattern matches any code, so a pattern with only its type set finds every component of
// that type.
bool matches(std::uint32_t pattern, std::uint32_t code) { return pattern == 0 || pattern == code; }
}  // namespace

std::vector<AudioComponent> componentsMatching(const ComponentDescription& pattern) {
  auto& host = lv2::Host::shared();
  auto guard = host.lock();
  std::vector<AudioComponent> found;
  for (const auto& entry : host.catalogue()) {
    const auto& d = entry.component.description;
    if (matches(pattern.type, d.type) && matches(pattern.subType, d.subType) &&
        matches(pattern.manufacturer, d.manufacturer))
      found.push_back(entry.component);
  }
  return found;
}

std::optional<AudioComponent> find(const ComponentDescription& description) {
  auto& host = lv2::Host::shared();
  auto guard = host.lock();
  const auto* entry = host.find(description);
  // Copied while the lock is still held, so the caller needs no lock to use the result.
  return entry ? std::optional(entry->component) : std::nullopt;
}

}  // namespace ambio::platform::AudioComponentManager
