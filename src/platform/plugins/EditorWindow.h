#pragma once
// The window that shows an effect's own editor, else an editor of its control parameters, or
// the placeholder sentence when the effect has neither. Main thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace ambio::platform {

class AudioUnit;

struct EditorSize {
  double width = 0;
  double height = 0;
  bool operator==(const EditorSize&) const = default;
};

// The window's content size: the editor's preferred size; where either side is below 50, the
// size its view fits into; where either side is still below 50, 600 × 400.
EditorSize editorContentSize(EditorSize preferred, EditorSize fitting);

class EditorWindow : public QObject {
 public:
  static constexpr const char* kNoEditorText = "Este plugin no tiene interfaz propia.";

  // Opens the window around the unit's editor (or the placeholder): titled, closable and
  // resizable, centred, shown and brought to the front. onClose runs when the user closes it.
  // The unit must outlive the window.
  EditorWindow(AudioUnit& unit, const QString& title, std::function<void()> onClose);
  // Closes the window, without onClose.
  ~EditorWindow() override;

  QWidget* widget() const { return window_.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<QWidget> window_;
  QPointer<QWidget> embedded_;    // the plug-in's own interface, when it has one
  QPointer<QWidget> parameters_;  // else the editor of its parameters, when it has any
  std::function<void()> onClose_;
};

}  // namespace ambio::platform
