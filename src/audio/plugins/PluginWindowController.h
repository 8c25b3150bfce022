#pragma once
// A plug-in's editor in a window of its own. The controller holds its instance strongly, so the
// editor never outlives the unit it shows; releasing the controller closes the window.
// Main thread only.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "audio/model/Speaker.h"

class QWidget;

namespace ambio {

class PluginInstance;
namespace platform {
class EditorWindow;
}

class PluginWindowController {
 public:
  // Asks the unit for its editor; the window opens in a later turn of the main thread.
  // onClose runs when the user closes the window.
  PluginWindowController(std::shared_ptr<PluginInstance> instance, QString title, std::function<void()> onClose);
  ~PluginWindowController();
  PluginWindowController(const PluginWindowController&) = delete;
  PluginWindowController& operator=(const PluginWindowController&) = delete;

  // The editor window once it exists.
  QWidget* window() const;
  const std::shared_ptr<PluginInstance>& instance() const { return instance_; }

 private:
  void open();

  std::shared_ptr<PluginInstance> instance_;
  QString title_;
  std::function<void()> onClose_;
  std::unique_ptr<platform::EditorWindow> window_;
  std::shared_ptr<PluginWindowController*> self_;  // lets the posted opening find out it came too late
};

// "Vintage — L · Frontal izquierdo · 1/2": the slot's name, the speaker's raw value and display
// name, and the slot's place among the speaker's two when it has one.
QString pluginWindowTitle(const QString& slotName, Speaker speaker, std::optional<int> positionFromOne);

}  // namespace ambio
