#include "platform/plugins/EmbeddedEditorView.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include "platform/plugins/Lv2Host.h"

namespace ambio::platform {

namespace {

void writePort(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
  // Only plain control values (protocol 0, one float) are taken from an interface.
  if (protocol == 0 && size == sizeof(float)) static_cast<AudioUnit*>(controller)->setControl(port, *static_cast<const float*>(buffer));
}

uint32_t indexOfPort(SuilController controller, const char* symbol) {
  return static_cast<AudioUnit*>(controller)->portIndex(symbol ? symbol : "").value_or(LV2UI_INVALID_PORT_INDEX);
}

constexpr int kIdleIntervalMs = 33;

}  // namespace

EmbeddedEditorView::EmbeddedEditorView(AudioUnit& unit) : unit_(unit) {
  setAttribute(Qt::WA_NativeWindow);
}

std::unique_ptr<EmbeddedEditorView> EmbeddedEditorView::create(AudioUnit& unit) {
  if (!unit.hasEditor()) return nullptr;
  std::unique_ptr<EmbeddedEditorView> view(new EmbeddedEditorView(unit));
  if (!view->instantiate()) return nullptr;
  return view;
}

int EmbeddedEditorView::resizeRequested(void* handle, int width, int height) {
  auto* view = static_cast<EmbeddedEditorView*>(handle);
  view->preferred_ = QSize(width, height);
  view->resize(width, height);
  return 0;
}

bool EmbeddedEditorView::instantiate() {
  auto ui = unit_.x11Ui();
  if (!ui) return false;
  auto& lv2Host = lv2::Host::shared();
  LV2UI_Resize resize{this, &EmbeddedEditorView::resizeRequested};
  const LV2_Feature map{LV2_URID__map, lv2Host.map()};
  const LV2_Feature unmap{LV2_URID__unmap, lv2Host.unmap()};
  const LV2_Feature parent{LV2_UI__parent, reinterpret_cast<void*>(winId())};
  const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
  const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
  const LV2_Feature instance{LV2_INSTANCE_ACCESS_URI, unit_.pluginHandle()};
  const LV2_Feature* features[] = {&map, &unmap, &parent, &resizeFeature, &idleFeature, &instance, nullptr};

  host_ = suil_host_new(writePort, indexOfPort, nullptr, nullptr);
  ui_ = suil_instance_new(host_, &unit_, LV2_UI__X11UI, unit_.component().uri.c_str(), ui->uri.c_str(),
                          ui->typeUri.c_str(), ui->bundlePath.c_str(), ui->binaryPath.c_str(), features);
  if (!ui_) return false;
  for (auto [port, value] : unit_.controlInputs()) suil_instance_port_event(ui_, port, sizeof(float), 0, &value);
  if (auto* idle = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(ui_, LV2_UI__idleInterface))) {
    connect(&idle_, &QTimer::timeout, this, [this, idle] {
      if (idle->idle(suil_instance_get_handle(ui_)) != 0) idle_.stop();
    });
    idle_.start(kIdleIntervalMs);
  }
  return true;
}

EmbeddedEditorView::~EmbeddedEditorView() {
  idle_.stop();
  if (ui_) suil_instance_free(ui_);
  if (host_) suil_host_free(host_);
}

}  // namespace ambio::platform
