#pragma once
// A plug-in's own X11 user interface, embedded (through suil) in a native child widget. The
// interface writes control values straight to the unit and is idled on a timer. Main thread
// only; the unit must outlive the view.
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "platform/plugins/AudioUnit.h"

struct SuilHostImpl;
struct SuilInstanceImpl;

namespace ambio::platform {

class EmbeddedEditorView : public QWidget {
 public:
  // None when the unit has no embeddable editor or the interface cannot be created.
  static std::unique_ptr<EmbeddedEditorView> create(AudioUnit& unit);
  ~EmbeddedEditorView() override;

  // The size the interface asked for (none until it does).
  QSize preferredSize() const { return preferred_; }

 private:
  explicit EmbeddedEditorView(AudioUnit& unit);
  bool instantiate();
  static int resizeRequested(void* handle, int width, int height);

  AudioUnit& unit_;
  SuilHostImpl* host_ = nullptr;
  SuilInstanceImpl* ui_ = nullptr;
  QTimer idle_;
  QSize preferred_;
};

}  // namespace ambio::platform
