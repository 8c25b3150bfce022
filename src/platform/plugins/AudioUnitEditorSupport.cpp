// The parts of an AudioUnit that its embedded editor uses: the plug-in's X11 interface, its
// ports by symbol and index, and its control inputs. Main thread.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/AudioUnitImpl.h"

namespace ambio::platform {

std::optional<AudioUnit::EditorUi> AudioUnit::x11Ui() const {
  auto& host = lv2::Host::shared();
  auto guard = host.lock();
  LilvNode* x11 = lilv_new_uri(host.world(), LV2_UI__X11UI);
  LilvUIs* uis = lilv_plugin_get_uis(impl_->plugin);
  std::optional<EditorUi> found;
  LILV_FOREACH(uis, i, uis) {
    const LilvUI* ui = lilv_uis_get(uis, i);
    if (found || !lilv_ui_is_a(ui, x11)) continue;
    char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    if (bundle && binary) found = EditorUi{lilv_node_as_uri(lilv_ui_get_uri(ui)), LV2_UI__X11UI, bundle, binary};
    lilv_free(bundle);
    lilv_free(binary);
  }
  lilv_uis_free(uis);
  lilv_node_free(x11);
  return found;
}

bool AudioUnit::hasEditor() const {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  if (suil_ui_supported(LV2_UI__X11UI, LV2_UI__X11UI) == 0) return false;
  return x11Ui().has_value();
}

std::optional<std::uint32_t> AudioUnit::portIndex(const std::string& symbol) const {
  for (std::uint32_t i = 0; i < impl_->ports.size(); ++i)
    if (impl_->ports[i].symbol == symbol) return i;
  return std::nullopt;
}

void AudioUnit::setControl(std::uint32_t portIndex, float value) {
  if (portIndex < impl_->ports.size() && impl_->ports[portIndex].kind == Impl::PortKind::ControlIn)
    impl_->controlTargets[portIndex].store(value, std::memory_order_relaxed);
}

std::vector<std::pair<std::uint32_t, float>> AudioUnit::controlInputs() const {
  std::vector<std::pair<std::uint32_t, float>> inputs;
  for (std::uint32_t i = 0; i < impl_->ports.size(); ++i)
    if (impl_->ports[i].kind == Impl::PortKind::ControlIn)
      inputs.emplace_back(i, impl_->controlTargets[i].load(std::memory_order_relaxed));
  return inputs;
}

std::vector<std::pair<std::uint32_t, float>> AudioUnit::controlOutputs() const {
  std::vector<std::pair<std::uint32_t, float>> outputs;
  for (std::uint32_t i = 0; i < impl_->ports.size(); ++i)
    if (impl_->ports[i].kind == Impl::PortKind::ControlOut)
      outputs.emplace_back(i, impl_->controlTargets[i].load(std::memory_order_relaxed));
  return outputs;
}

void* AudioUnit::pluginHandle() const { return lilv_instance_get_handle(impl_->instance); }

bool AudioUnit::sendEvent(std::uint32_t portIndex, std::uint32_t size, const void* atom) {
  if (portIndex >= impl_->ports.size() || impl_->ports[portIndex].kind != Impl::PortKind::AtomIn) return false;
  if (size < sizeof(LV2_Atom) || size > Impl::kAtomBufferBytes / 2) return false;
  return impl_->editorEvents.write(portIndex, size, atom);
}

void AudioUnit::takeEvents(const std::function<void(std::uint32_t, std::uint32_t, const void*)>& fn) {
  std::vector<std::uint8_t> scratch(Impl::kEventRingBytes);
  std::uint32_t port = 0, size = 0;
  while (impl_->pluginEvents.read(port, size, scratch.data(), scratch.size()))
    if (size >= sizeof(LV2_Atom)) fn(port, size, scratch.data());
}

std::vector<AudioUnit::FileParameter> AudioUnit::fileParameters() const {
  auto& host = lv2::Host::shared();
  auto guard = host.lock();
  LilvWorld* world = host.world();
  LilvNode* writable = lilv_new_uri(world, LV2_PATCH__writable);
  LilvNode* range = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#range");
  LilvNode* label = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label");
  LilvNode* path = lilv_new_uri(world, LV2_ATOM__Path);
  std::vector<FileParameter> found;
  LilvNodes* properties = lilv_world_find_nodes(world, lilv_plugin_get_uri(impl_->plugin), writable, nullptr);
  LILV_FOREACH(nodes, i, properties) {
    const LilvNode* property = lilv_nodes_get(properties, i);
    if (!lilv_node_is_uri(property) || !lilv_world_ask(world, property, range, path)) continue;
    FileParameter parameter{lilv_node_as_uri(property), {}};
    if (LilvNode* text = lilv_world_get(world, property, label, nullptr)) {
      parameter.label = lilv_node_as_string(text);
      lilv_node_free(text);
    }
    if (parameter.label.empty()) parameter.label = parameter.uri;
    found.push_back(std::move(parameter));
  }
  lilv_nodes_free(properties);
  for (LilvNode* node : {writable, range, label, path}) lilv_node_free(node);
  return found;
}

bool AudioUnit::setFileParameter(const std::string& propertyUri, const std::string& file) {
  auto input = std::find_if(impl_->ports.begin(), impl_->ports.end(),
                            [](const Impl::Port& port) { return port.kind == Impl::PortKind::AtomIn; });
  if (input == impl_->ports.end()) return false;
  // The copy lives in the plug-in's own folder: a saved state records it there, portably.
  const QString source = QString::fromStdString(file);
  const QString copy = QDir(QString::fromStdString(impl_->filesFolder)).filePath(QFileInfo(source).fileName());
  if (QFileInfo(source).absoluteFilePath() != QFileInfo(copy).absoluteFilePath()) {
    QDir().mkpath(QString::fromStdString(impl_->filesFolder));
    QFile::remove(copy);
    if (!QFile::copy(source, copy)) return false;
  }
  const std::string copied = QFileInfo(copy).absoluteFilePath().toStdString();

  auto& host = lv2::Host::shared();
  std::vector<std::uint8_t> buffer(copied.size() + 256);
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, host.map());
  lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
  LV2_Atom_Forge_Frame frame;
  const LV2_Atom_Forge_Ref object = lv2_atom_forge_object(&forge, &frame, 0, host.urid(LV2_PATCH__Set));
  lv2_atom_forge_key(&forge, host.urid(LV2_PATCH__property));
  lv2_atom_forge_urid(&forge, host.urid(propertyUri.c_str()));
  lv2_atom_forge_key(&forge, host.urid(LV2_PATCH__value));
  lv2_atom_forge_path(&forge, copied.c_str(), static_cast<std::uint32_t>(copied.size()) + 1);
  lv2_atom_forge_pop(&forge, &frame);
  const LV2_Atom* set = lv2_atom_forge_deref(&forge, object);
  if (!set) return false;
  return sendEvent(static_cast<std::uint32_t>(input - impl_->ports.begin()),
                   static_cast<std::uint32_t>(sizeof(LV2_Atom) + set->size), set);
}

namespace {

std::string stringOf(LilvNode* node) {
  std::string text = node && lilv_node_is_string(node) ? lilv_node_as_string(node) : "";
  lilv_node_free(node);
  return text;
}

}  // namespace

std::vector<AudioUnit::ControlPort> AudioUnit::controlPorts() const {
  auto& host = lv2::Host::shared();
  auto guard = host.lock();
  LilvWorld* world = host.world();
  LilvNode* toggled = lilv_new_uri(world, LV2_CORE__toggled);
  LilvNode* integer = lilv_new_uri(world, LV2_CORE__integer);
  LilvNode* enumeration = lilv_new_uri(world, LV2_CORE__enumeration);
  LilvNode* logarithmic = lilv_new_uri(world, LV2_PORT_PROPS__logarithmic);
  LilvNode* notOnGui = lilv_new_uri(world, LV2_PORT_PROPS__notOnGUI);
  const LilvPlugin* plugin = impl_->plugin;
  const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
  std::vector<float> minimum(count), maximum(count), defaults(count);
  lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
  std::vector<ControlPort> found;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto kind = impl_->ports[i].kind;
    if (kind != Impl::PortKind::ControlIn && kind != Impl::PortKind::ControlOut) continue;
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    if (lilv_port_has_property(plugin, port, notOnGui)) continue;
    ControlPort c;
    c.index = i;
    c.symbol = impl_->ports[i].symbol;
    c.name = stringOf(lilv_port_get_name(plugin, port));
    if (c.name.empty()) c.name = c.symbol;
    c.output = kind == Impl::PortKind::ControlOut;
    c.minimum = std::isnan(minimum[i]) ? 0.0f : minimum[i];
    c.maximum = std::isnan(maximum[i]) ? 1.0f : maximum[i];
    c.defaultValue = std::isnan(defaults[i]) ? c.minimum : defaults[i];
    c.toggled = lilv_port_has_property(plugin, port, toggled);
    c.integer = lilv_port_has_property(plugin, port, integer);
    c.enumeration = lilv_port_has_property(plugin, port, enumeration);
    c.logarithmic = lilv_port_has_property(plugin, port, logarithmic);
    if (LilvScalePoints* points = lilv_port_get_scale_points(plugin, port)) {
      LILV_FOREACH(scale_points, p, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, p);
        const LilvNode* label = lilv_scale_point_get_label(point);
        const LilvNode* value = lilv_scale_point_get_value(point);
        if (label && value && (lilv_node_is_float(value) || lilv_node_is_int(value)))
          c.scalePoints.emplace_back(lilv_node_as_string(label), lilv_node_as_float(value));
      }
      lilv_scale_points_free(points);
      std::stable_sort(c.scalePoints.begin(), c.scalePoints.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
    }
    found.push_back(std::move(c));
  }
  for (LilvNode* node : {toggled, integer, enumeration, logarithmic, notOnGui}) lilv_node_free(node);
  return found;
}

}  // namespace ambio::platform
