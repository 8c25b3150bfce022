/*
 * Wraps a unit's X11 interface in a suil host and instance and carries values both ways: the
 * interface's writes go straight to the unit, and the unit's outputs come back through an
 * OutputFeed. create() hands out a view only once instantiate() has succeeded; one that failed
 * halfway is torn down by the same destructor. The size comes either from a request by the
 * interface or from polling its X window until two looks agree. The timers and the feed call into
 * the suil instance, so they must stop before it is freed.
 */
#include "platform/plugins/EmbeddedEditorView.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <suil/suil.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

#include "platform/plugins/Lv2Host.h"

namespace ambio::platform {

namespace {

LV2_URID eventTransfer() { return lv2::Host::shared().urid(LV2_ATOM__eventTransfer); }
LV2_URID atomTransfer() { return lv2::Host::shared().urid(LV2_ATOM__atomTransfer); }

// Protocol 0 is LV2's plain float for a control port, so a write of any other size is dropped.
// Atoms arrive under either transfer protocol and take the same way; unknown protocols are
// ignored.
void writePort(SuilController controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer) {
  auto* unit = static_cast<AudioUnit*>(controller);
  if (protocol == 0) {
    if (size == sizeof(float)) unit->setControl(port, *static_cast<const float*>(buffer));
    return;
  }
  // Atoms (a patch message naming a file, say) go to the plug-in's atom input as events.
  if (protocol == eventTransfer() || protocol == atomTransfer()) unit->sendEvent(port, size, buffer);
}

// A symbol the unit doesn't know, or a null one, gives LV2UI_INVALID_PORT_INDEX.
uint32_t indexOfPort(SuilController controller, const char* symbol) {
  return static_cast<AudioUnit*>(controller)->portIndex(symbol ? symbol : "").value_or(LV2UI_INVALID_PORT_INDEX);
}

constexpr int kIdleIntervalMs = 33;
constexpr int kSizeLookIntervalMs = 50;
constexpr int kSizeLooks = 40;  // two seconds

}  // namespace

EmbeddedEditorView::EmbeddedEditorView(AudioUnit& unit) : unit_(unit) {
  // Gives the widget an X window of its own, whose id instantiate() passes to the interface as its
  // parent.
  setAttribute(Qt::WA_NativeWindow);
}

std::unique_ptr<EmbeddedEditorView> EmbeddedEditorView::create(AudioUnit& unit) {
  if (!unit.hasEditor() || suil_ui_supported(LV2_UI__X11UI, LV2_UI__X11UI) == 0) return nullptr;
  std::unique_ptr<EmbeddedEditorView> view(new EmbeddedEditorView(unit));
  if (!view->instantiate()) return nullptr;
  return view;
}

std::optional<QSize> EmbeddedEditorView::settledSize(QSize previous, QSize now) {
  // Looks of 1 × 1 and then 400 × 300 give none; a second 400 × 300 settles. A failed look is an
  // invalid QSize (-1 × -1), so two of those agree but never settle.
  if (now != previous || now.width() < 50 || now.height() < 50) return std::nullopt;
  return now;
}

// Can run while suil_instance_new is still at work, before ui_ is set, so it touches only the
// view. Setting requested_ ends the polling or keeps it from starting.
int EmbeddedEditorView::resizeRequested(void* handle, int width, int height) {
  auto* view = static_cast<EmbeddedEditorView*>(handle);
  view->requested_ = true;
  view->preferred_ = QSize(width, height);
  view->resize(width, height);
  return 0;
}

// The interface's own window, as the X server has it: the widget suil hands out, else the
// first child of this view's window.
QSize EmbeddedEditorView::interfaceWindowSize() const {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Without an X11 platform or an instance there is nothing to measure, and the invalid size
  // returned never settles.
  if (!x11 || !ui_) return {};
  xcb_connection_t* connection = x11->connection();
  auto window = static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(suil_instance_get_widget(ui_)));
  if (window == 0) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, static_cast<xcb_window_t>(winId())), nullptr);
    // xcb replies are malloc'd and null on error; free() takes both.
    if (tree && xcb_query_tree_children_length(tree) > 0) window = xcb_query_tree_children(tree)[0];
    std::free(tree);
  }
  if (window == 0) return {};
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
  std::free(geometry);
  return size;
}

// An interface that never asks for a size still sizes its own window; the view follows it.
void EmbeddedEditorView::watchSize() {
  // Looks 1 to 40 run; tick 41 stops the timer and leaves the size as it is.
  if (requested_ || ++sizeLooks_ > kSizeLooks) {
    sizeWatch_.stop();
    return;
  }
  const QSize now = interfaceWindowSize();
  if (auto settled = settledSize(lastLook_, now)) {
    // Stopped before the handler runs, so the handler is called at most once.
    sizeWatch_.stop();
    preferred_ = *settled;
    resize(*settled);
    if (onSizeSettled_) onSizeSettled_(*settled);
    return;
  }
  lastLook_ = now;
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
  // The host stays in host_ for the destructor to free when create() drops the view.
  if (!ui_) return false;
  // Shows the interface the unit's present control values at once, each as a plain float.
  for (auto [port, value] : unit_.controlInputs()) suil_instance_port_event(ui_, port, sizeof(float), 0, &value);
  if (auto* idle = static_cast<const LV2UI_Idle_Interface*>(suil_instance_extension_data(ui_, LV2_UI__idleInterface))) {
    connect(&idle_, &QTimer::timeout, this, [this, idle] {
      // Non-zero means the interface has closed, so it is idled no more.
      if (idle->idle(suil_instance_get_handle(ui_)) != 0) idle_.stop();
    });
    idle_.start(kIdleIntervalMs);
  }
  const LV2_URID transfer = eventTransfer();
  // Made only now because both callbacks use ui_, which must exist by then.
  feed_ = std::make_unique<OutputFeed>(
      unit_, [this](std::uint32_t port, float value) { suil_instance_port_event(ui_, port, sizeof(float), 0, &value); },
      [this, transfer](std::uint32_t port, std::uint32_t size, const void* atom) {
        suil_instance_port_event(ui_, port, size, transfer, atom);
      });
  if (!requested_) {
    connect(&sizeWatch_, &QTimer::timeout, this, [this] { watchSize(); });
    sizeWatch_.start(kSizeLookIntervalMs);
  }
  return true;
}

EmbeddedEditorView::~EmbeddedEditorView() {
  // Timers and feed go first, then the instance, then the host it was made with. The parent X
  // window belongs to the QWidget base, which is destroyed after this body.
  idle_.stop();
  sizeWatch_.stop();
  feed_.reset();
  if (ui_) suil_instance_free(ui_);
  if (host_) suil_host_free(host_);
}

}  // namespace ambio::platform
