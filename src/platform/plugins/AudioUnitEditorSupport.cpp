// The parts of an AudioUnit that its embedded editor uses: the plug-in's X11 interface, its
// ports by symbol and index, and its control inputs. Main thread.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <algorithm>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/AudioUnitImpl.h"

namespace ambio::platform {

// Returns the first X11 interface whose bundle and binary are both local files; one that fails to
// parse is passed over and the next is tried. Once found is set, the remaining entries are
// skipped.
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
    // Copies the texts into strings, which is why the parsed paths and the list can be freed
    // below.
    if (bundle && binary) found = EditorUi{lilv_node_as_uri(lilv_ui_get_uri(ui)), LV2_UI__X11UI, bundle, binary};
    lilv_free(bundle);
    lilv_free(binary);
  }
  lilv_uis_free(uis);
  lilv_node_free(x11);
  return found;
}

bool AudioUnit::hasEditor() const {
  // Asked first, so that on other window systems the host's lock is not taken.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  return x11Ui().has_value();
}

// Matches ports of every kind, unlike parameter() and output(), which look at one kind each.
std::optional<std::uint32_t> AudioUnit::portIndex(const std::string& symbol) const {
  for (std::uint32_t i = 0; i < impl_->ports.size(); ++i)
    if (impl_->ports[i].symbol == symbol) return i;
  return std::nullopt;
}

void AudioUnit::setControl(std::uint32_t portIndex, float value) {
  if (portIndex < impl_->ports.size() && impl_->ports[portIndex].kind == Impl::PortKind::ControlIn)
    impl_->controlTargets[portIndex].store(value, std::memory_order_relaxed);
}

// Reads the atomic targets, not controlValues, which are plain floats the render thread uses. A
// value just set is therefore visible here before the plug-in has received it.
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

// size counts the atom's header as well as its body. The upper limit is 8192 bytes: with the
// 16-byte sequence header and 8-byte time stamp, such an event takes 8216 of the 16384 bytes. A
// second one in the same cycle would need 16416 and is dropped by passEditorEvents(), so true
// means queued, not delivered.
bool AudioUnit::sendEvent(std::uint32_t portIndex, std::uint32_t size, const void* atom) {
  if (portIndex >= impl_->ports.size() || impl_->ports[portIndex].kind != Impl::PortKind::AtomIn) return false;
  if (size < sizeof(LV2_Atom) || size > Impl::kAtomBufferBytes / 2) return false;
  return impl_->editorEvents.write(portIndex, size, atom);
}

void AudioUnit::takeEvents(const std::function<void(std::uint32_t, std::uint32_t, const void*)>& fn) {
  // As large as the whole ring, so that no queued event is too long for it. Each read overwrites
  // it, so fn must copy whatever it wants to keep.
  std::vector<std::uint8_t> scratch(Impl::kEventRingBytes);
  std::uint32_t port = 0, size = 0;
  while (impl_->pluginEvents.read(port, size, scratch.data(), scratch.size()))
    if (size >= sizeof(LV2_Atom)) fn(port, size, scratch.data());
}

std::vector<AudioUnit::FileParameter> AudioUnit::fileParameters() const {
  auto& host = lv2::Host::shared();
  auto guard = host.lock();
  return host.description().fileParameters(impl_->plugin);
}

bool AudioUnit::setFileParameter(const std::string& propertyUri, const std::string& file) {
  // The first atom input in port order receives the message.
  auto input = std::find_if(impl_->ports.begin(), impl_->ports.end(),
                            [](const Impl::Port& port) { return port.kind == Impl::PortKind::AtomIn; });
  if (input == impl_->ports.end()) return false;
  // The copy lives in the plug-in's own folder: a saved state records it there, portably.
  const QString source = QString::fromStdString(file);
  const QString copy = QDir(QString::fromStdString(impl_->filesFolder)).filePath(QFileInfo(source).fileName());
  // When the chosen file is already the one in the folder, copying is skipped: the removal below
  // would delete the source itself.
  if (QFileInfo(source).absoluteFilePath() != QFileInfo(copy).absoluteFilePath()) {
    QDir().mkpath(QString::fromStdString(impl_->filesFolder));
    // QFile::copy does not overwrite, so an earlier file of that name has to go first.
    QFile::remove(copy);
    if (!QFile::copy(source, copy)) return false;
  }
  const std::string copied = QFileInfo(copy).absoluteFilePath().toStdString();

  auto& host = lv2::Host::shared();
  // The 256 spare bytes cover the headers, keys and padding around the path. A 60-character path
  // gives 16 for the object, 24 for the property, 8 for the value's key and 72 for the path atom:
  // 120 bytes in a buffer of 316.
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
  // Closes the object; its size has grown with each write above and is final from here.
  lv2_atom_forge_pop(&forge, &frame);
  const LV2_Atom* set = lv2_atom_forge_deref(&forge, object);
  if (!set) return false;
  // set points into buffer, which must live until this call returns. The atom's size leaves out
  // its own header, hence the addition: 112 + 8 = 120 in the example above.
  return sendEvent(static_cast<std::uint32_t>(input - impl_->ports.begin()),
                   static_cast<std::uint32_t>(sizeof(LV2_Atom) + set->size), set);
}

std::vector<AudioUnit::ControlPort> AudioUnit::controlPorts() const {
  auto& host = lv2::Host::shared();
  // The description is read from the shared world, so the lock is held until the returned list is
  // built.
  auto guard = host.lock();
  return host.description().controlPorts(impl_->plugin);
}

}  // namespace ambio::platform
