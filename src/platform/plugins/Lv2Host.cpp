#include "platform/plugins/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <QDir>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_map>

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
    auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uris_.back(), id);
    return id;
  }
  const char* unmap(LV2_URID id) {
    std::lock_guard guard(mutex_);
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

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) { return uri ? uridTable().map(uri) : 0; }
const char* unmapUri(LV2_URID_Unmap_Handle, LV2_URID id) { return uridTable().unmap(id); }

std::string nodeText(LilvNode* node) {
  std::string text = node && lilv_node_as_string(node) ? lilv_node_as_string(node) : "";
  lilv_node_free(node);
  return text;
}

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
  nodes_.audio = lilv_new_uri(world_, LV2_CORE__AudioPort);
  nodes_.control = lilv_new_uri(world_, LV2_CORE__ControlPort);
  nodes_.atom = lilv_new_uri(world_, LV2_ATOM__AtomPort);
  nodes_.cv = lilv_new_uri(world_, LV2_CORE__CVPort);
  nodes_.input = lilv_new_uri(world_, LV2_CORE__InputPort);
  nodes_.output = lilv_new_uri(world_, LV2_CORE__OutputPort);
  nodes_.midiEvent = lilv_new_uri(world_, LV2_MIDI__MidiEvent);
}

bool Host::supplies(const char* featureUri) {
  static const char* const kSupplied[] = {
      LV2_URID__map,       LV2_URID__unmap,        LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
      LV2_STATE__mapPath,  LV2_STATE__makePath,    LV2_STATE__freePath,  LV2_CORE__isLive,
      LV2_WORKER__schedule,
      // Inputs and outputs never share a buffer here.
      LV2_CORE__inPlaceBroken,
  };
  for (const char* supplied : kSupplied)
    if (std::strcmp(supplied, featureUri) == 0) return true;
  return false;
}

bool Host::usable(const LilvPlugin* plugin) const {
  if (lilv_plugin_get_num_ports_of_class(plugin, nodes_.audio, nodes_.input, nullptr) == 0) return false;
  if (lilv_plugin_get_num_ports_of_class(plugin, nodes_.audio, nodes_.output, nullptr) == 0) return false;
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  bool supplied = true;
  LILV_FOREACH(nodes, i, required) {
    if (!supplies(lilv_node_as_uri(lilv_nodes_get(required, i)))) supplied = false;
  }
  lilv_nodes_free(required);
  if (!supplied) return false;
  // Every port is connected, so each must be of a kind this host can feed.
  for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    bool known = lilv_port_is_a(plugin, port, nodes_.audio) || lilv_port_is_a(plugin, port, nodes_.control) ||
                 lilv_port_is_a(plugin, port, nodes_.atom) || lilv_port_is_a(plugin, port, nodes_.cv);
    bool directed = lilv_port_is_a(plugin, port, nodes_.input) || lilv_port_is_a(plugin, port, nodes_.output);
    if (!known || !directed) return false;
  }
  return true;
}

bool Host::takesMidi(const LilvPlugin* plugin) const {
  for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    if (lilv_port_is_a(plugin, port, nodes_.atom) && lilv_port_is_a(plugin, port, nodes_.input) &&
        lilv_port_supports_event(plugin, port, nodes_.midiEvent))
      return true;
  }
  return false;
}

void Host::scan() {
  scanned_ = true;
  lilv_world_load_all(world_);
  const LilvPlugins* plugins = lilv_world_get_all_plugins(world_);
  LILV_FOREACH(plugins, i, plugins) {
    const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
    if (!usable(plugin)) continue;
    Entry entry;
    entry.plugin = plugin;
    entry.component.uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
    entry.component.name = nodeText(lilv_plugin_get_name(plugin));
    std::string maintainer = nodeText(lilv_plugin_get_author_name(plugin));
    if (maintainer.empty()) maintainer = uriAuthority(entry.component.uri);
    entry.component.manufacturerName = maintainer;
    entry.component.description = {takesMidi(plugin) ? kMusicEffectType : kEffectType,
                                   fnv1a32(entry.component.uri), fnv1a32(maintainer)};
    catalogue_.push_back(std::move(entry));
  }
}

const std::vector<Host::Entry>& Host::catalogue() {
  if (!scanned_) scan();
  return catalogue_;
}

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
  std::snprintf(leaf, sizeof leaf, "%08x-%08x", description.subType, description.manufacturer);
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  QString folder = QDir(base).filePath(QStringLiteral("Tessaro Ambio/Plugins/") + QString::fromLatin1(leaf));
  return QDir::cleanPath(QDir(folder).absolutePath()).toStdString();
}

}  // namespace ambio::platform::lv2

namespace ambio::platform::AudioComponentManager {

namespace {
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
  return entry ? std::optional(entry->component) : std::nullopt;
}

}  // namespace ambio::platform::AudioComponentManager
