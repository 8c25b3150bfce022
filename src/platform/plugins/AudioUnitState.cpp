// The full state of an AudioUnit: the three codes, the plug-in URI and the plug-in's LV2 state
// (port values and properties) as Turtle text. lilv reads and writes the text; the plug-in's
// own save and restore run behind a stand-in interface that hands it this host's features, so
// every path it makes or maps stays inside its files folder (lilv would otherwise pass
// absolute paths from the text straight through).
//
// The plug-in's own save and restore never run under the world's lock: one that never returns
// would hold the lock for good, and every load, editor and catalogue read after it (the main
// thread's included) would wait on it. Its save is made first, into a list of properties of our
// own, which lilv is then handed under the lock by a stand-in that only repeats the list; its
// restore reads a state lilv parsed under the lock, and touches nothing of the world.
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/presets/presets.h>
#include <sord/sord.h>

#include <cstring>
#include <vector>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/AudioUnitImpl.h"

namespace ambio::platform {

namespace {

constexpr const char* kStateUri = "urn:tessaro-ambio:plugin-state";

// What a plug-in's save stored, in its order.
struct SavedProperties {
  struct Property {
    std::uint32_t key, type, flags;
    std::vector<std::uint8_t> value;
  };
  bool saves = false;  // the plug-in has a save of its own
  std::vector<Property> properties;
  LV2_State_Status status = LV2_STATE_SUCCESS;
};

// Refuses what lilv's own store refuses: no key, or a key stored twice.
LV2_State_Status keepProperty(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                              uint32_t flags) {
  auto* saved = static_cast<SavedProperties*>(handle);
  if (key == 0) return LV2_STATE_ERR_UNKNOWN;
  for (const auto& property : saved->properties)
    if (property.key == key) return LV2_STATE_ERR_UNKNOWN;
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  saved->properties.push_back({key, type, flags, std::vector<std::uint8_t>(bytes, bytes + (value ? size : 0))});
  return LV2_STATE_SUCCESS;
}

// The stand-in is used for one save or restore on this thread at a time.
thread_local const LV2_State_Interface* tPluginState = nullptr;
thread_local const LV2_Feature* const* tHostFeatures = nullptr;
thread_local const SavedProperties* tSaved = nullptr;

LV2_State_Status repeatSaved(LV2_Handle, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                             const LV2_Feature* const*) {
  for (const auto& property : tSaved->properties)
    store(handle, property.key, property.value.data(), property.value.size(), property.type, property.flags);
  return tSaved->status;
}

LV2_State_Status restoreThroughHost(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                    LV2_State_Handle handle, uint32_t flags, const LV2_Feature* const*) {
  return tPluginState->restore(instance, retrieve, handle, flags, tHostFeatures);
}

const LV2_State_Interface kRepeatSaved = {repeatSaved, nullptr};
const LV2_State_Interface kRestoreThroughHost = {nullptr, restoreThroughHost};
thread_local const LV2_State_Interface* tShown = nullptr;

const void* standInExtensionData(const char* uri) {
  return tShown && std::strcmp(uri, LV2_STATE__interface) == 0 ? tShown : nullptr;
}

// The plug-in's own state interface, if it has one; asked inside the caller's mark.
const LV2_State_Interface* pluginStateInterface(const AudioUnit::Impl& d) {
  const LV2_Descriptor* real = lilv_instance_get_descriptor(d.instance);
  return real->extension_data ? static_cast<const LV2_State_Interface*>(real->extension_data(LV2_STATE__interface))
                              : nullptr;
}

// A LilvInstance that shows lilv `shown` in place of the plug-in's state interface (none: no
// state interface at all).
struct StandIn {
  LV2_Descriptor descriptor;
  LilvInstance instance;

  StandIn(const AudioUnit::Impl& d, const LV2_State_Interface* shown) {
    descriptor = *lilv_instance_get_descriptor(d.instance);
    descriptor.extension_data = standInExtensionData;
    instance = {&descriptor, lilv_instance_get_handle(d.instance), nullptr};
    tShown = shown;
  }
  ~StandIn() { tShown = nullptr; }
};

// Whether the Turtle text has a subject of type pset:Preset. lilv reads a text without one
// through a null node and crashes, so such a state is not handed to it.
bool namesPreset(const QByteArray& text) {
  SordWorld* world = sord_world_new();
  SordModel* model = sord_new(world, SORD_SPO | SORD_OPS, false);
  SerdEnv* env = serd_env_new(nullptr);
  // The prefixes lilv declares when it reads a state text.
  const char* const prefixes[][2] = {{"atom", LV2_ATOM_PREFIX},
                                     {"lv2", "http://lv2plug.in/ns/lv2core#"},
                                     {"pset", LV2_PRESETS_PREFIX},
                                     {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
                                     {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
                                     {"state", LV2_STATE_PREFIX},
                                     {"xsd", "http://www.w3.org/2001/XMLSchema#"}};
  for (const auto& [name, uri] : prefixes)
    serd_env_set_prefix_from_strings(env, reinterpret_cast<const uint8_t*>(name), reinterpret_cast<const uint8_t*>(uri));
  SerdReader* reader = sord_new_reader(model, env, SERD_TURTLE, nullptr);
  serd_reader_read_string(reader, reinterpret_cast<const uint8_t*>(text.constData()));
  SordNode* type = sord_new_uri(world, reinterpret_cast<const uint8_t*>("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"));
  SordNode* preset = sord_new_uri(world, reinterpret_cast<const uint8_t*>(LV2_PRESETS__Preset));
  const bool found = sord_ask(model, nullptr, type, preset, nullptr);
  sord_node_free(world, preset);
  sord_node_free(world, type);
  serd_reader_free(reader);
  serd_env_free(env);
  sord_free(model);
  sord_world_free(world);
  return found;
}

thread_local float tPortValue = 0;

const void* portValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
  const auto* d = static_cast<const AudioUnit::Impl*>(user);
  for (std::size_t i = 0; i < d->ports.size(); ++i) {
    if (d->ports[i].kind == AudioUnit::Impl::PortKind::ControlIn && d->ports[i].symbol == symbol) {
      tPortValue = d->controlTargets[i].load(std::memory_order_relaxed);
      *size = sizeof(float);
      *type = lv2::Host::shared().urid(LV2_ATOM__Float);
      return &tPortValue;
    }
  }
  *size = 0;
  *type = 0;
  return nullptr;
}

void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto* d = static_cast<AudioUnit::Impl*>(user);
  auto& host = lv2::Host::shared();
  float number = 0;
  if (type == host.urid(LV2_ATOM__Float) && size == sizeof(float)) number = *static_cast<const float*>(value);
  else if (type == host.urid(LV2_ATOM__Double) && size == sizeof(double))
    number = static_cast<float>(*static_cast<const double*>(value));
  else if (type == host.urid(LV2_ATOM__Int) && size == sizeof(int32_t))
    number = static_cast<float>(*static_cast<const int32_t*>(value));
  else if (type == host.urid(LV2_ATOM__Bool) && size == sizeof(int32_t))
    number = *static_cast<const int32_t*>(value) ? 1.0f : 0.0f;
  else return;
  for (std::size_t i = 0; i < d->ports.size(); ++i) {
    if (d->ports[i].kind == AudioUnit::Impl::PortKind::ControlIn && d->ports[i].symbol == symbol)
      d->controlTargets[i].store(number, std::memory_order_relaxed);
  }
}

// The plug-in's own save, made before the world's lock is taken.
SavedProperties savePluginProperties(const AudioUnit::Impl& d) {
  SavedProperties saved;
  auto inside = d.inside();
  const LV2_State_Interface* own = pluginStateInterface(d);
  saved.saves = own && own->save;
  if (saved.saves)
    saved.status = own->save(lilv_instance_get_handle(d.instance), keepProperty, &saved,
                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, d.features);
  return saved;
}

}  // namespace

std::optional<DefaultsValue> AudioUnit::fullState() {
  Impl& d = *impl_;
  const SavedProperties saved = savePluginProperties(d);
  auto& host = lv2::Host::shared();
  auto guard = host.lock();
  tSaved = &saved;
  StandIn standIn(d, saved.saves ? &kRepeatSaved : nullptr);
  LilvState* state = lilv_state_new_from_instance(d.plugin, &standIn.instance, host.map(), nullptr, nullptr,
                                                  nullptr, nullptr, portValue, &d,
                                                  LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, d.features);
  tSaved = nullptr;
  if (!state) return std::nullopt;
  char* text = lilv_state_to_string(host.world(), host.map(), host.unmap(), state, kStateUri, nullptr);
  lilv_state_free(state);
  if (!text) return std::nullopt;
  DefaultsDictionary full{
      {QStringLiteral("type"), d.component.description.type},
      {QStringLiteral("subtype"), d.component.description.subType},
      {QStringLiteral("manufacturer"), d.component.description.manufacturer},
      {QStringLiteral("uri"), QString::fromStdString(d.component.uri)},
      {QStringLiteral("lv2-state"), QString::fromUtf8(text)},
  };
  lilv_free(text);
  return DefaultsValue(std::move(full));
}

void AudioUnit::setFullState(const DefaultsValue& full) {
  Impl& d = *impl_;
  const DefaultsDictionary* entries = full.dictionaryIf();
  if (!entries) return;
  auto field = [entries](const char* key) -> std::optional<QString> {
    auto found = entries->find(QString::fromLatin1(key));
    return found == entries->end() ? std::nullopt : found->second.toString();
  };
  if (field("uri") != QString::fromStdString(d.component.uri)) return;
  const QByteArray text = field("lv2-state").value_or(QString()).toUtf8();
  if (text.isEmpty() || static_cast<std::size_t>(text.size()) > kMaxStateTextBytes) return;
  if (!namesPreset(text)) return;
  auto& host = lv2::Host::shared();
  LilvState* state = nullptr;
  {
    auto guard = host.lock();
    state = lilv_state_new_from_string(host.world(), host.map(), text.constData());
    if (!state) return;
    const LilvNode* pluginUri = lilv_state_get_plugin_uri(state);
    // The plug-in named by the text may be a blank node or a literal, which has no URI.
    if (!pluginUri || !lilv_node_is_uri(pluginUri) || d.component.uri != lilv_node_as_uri(pluginUri)) {
      lilv_state_free(state);
      return;
    }
  }
  {
    auto inside = d.inside();
    tPluginState = pluginStateInterface(d);
    tHostFeatures = d.features;
    StandIn standIn(d, tPluginState && tPluginState->restore ? &kRestoreThroughHost : nullptr);
    lilv_state_restore(state, &standIn.instance, setPortValue, &d, 0, d.features);
    tPluginState = nullptr;
    tHostFeatures = nullptr;
  }
  auto guard = host.lock();
  lilv_state_free(state);
}

}  // namespace ambio::platform
