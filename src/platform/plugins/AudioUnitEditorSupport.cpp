// The parts of an AudioUnit that its embedded editor uses: the plug-in's X11 interface, its
// ports by symbol and index, and its control inputs. Main thread.
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <QGuiApplication>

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

void* AudioUnit::pluginHandle() const { return lilv_instance_get_handle(impl_->instance); }

}  // namespace ambio::platform
