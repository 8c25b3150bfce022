/*
 * Opens an effect's editor window in a posted main-thread task, which reaches the controller
 * through a weak pointer to self_ and fills window_; until then window() returns null.
 */
#include "audio/plugins/PluginWindowController.h"

#include "audio/plugins/PluginInstance.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/plugins/EditorWindow.h"

namespace ambio {

PluginWindowController::PluginWindowController(std::shared_ptr<PluginInstance> instance, QString title,
                                               std::function<void()> onClose)
    : instance_(std::move(instance)),
      title_(std::move(title)),
      onClose_(std::move(onClose)),
      self_(std::make_shared<PluginWindowController*>(this)) {
  // Only self_ owns this pointer, so lock() fails once the controller is destroyed; capturing this
  // instead could dangle.
  std::weak_ptr<PluginWindowController*> weak = self_;
  platform::postToMain([weak] {
    if (auto self = weak.lock()) (*self)->open();
  });
}

// Defined here because unique_ptr needs the complete EditorWindow to delete it.
PluginWindowController::~PluginWindowController() = default;

void PluginWindowController::open() {
  window_ = std::make_unique<platform::EditorWindow>(instance_->unit(), title_, onClose_);
}

QWidget* PluginWindowController::window() const { return window_ ? window_->widget() : nullptr; }

QString pluginWindowTitle(const QString& slotName, Speaker speaker, std::optional<int> positionFromOne) {
  QString title = slotName + QStringLiteral(" — ") + speaker.rawValue() + QStringLiteral(" · ") + speaker.name();
  // arg() sees only the suffix, so a "%1" in slotName stays untouched; position 2 appends " ·
  // 2/2".
  if (positionFromOne) title += QStringLiteral(" · %1/2").arg(*positionFromOne);
  return title;
}

}  // namespace ambio
