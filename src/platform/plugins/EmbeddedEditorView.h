#pragma once
// A plug-in's own X11 user interface, embedded (through suil) in a native child widget. The
// interface writes control values and atom events (a file to load, for instance) to the unit,
// is idled on a timer and is sent the unit's control outputs and atom output events about 30
// times a second. Main thread only; the unit must outlive the view.
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/OutputFeed.h"

struct SuilHostImpl;
struct SuilInstanceImpl;

namespace ambio::platform {

class EmbeddedEditorView : public QWidget {
 public:
  // None when the unit has no embeddable editor or the interface cannot be created.
  static std::unique_ptr<EmbeddedEditorView> create(AudioUnit& unit);
  ~EmbeddedEditorView() override;

  // The size the interface asked for, or else the size its window settled on (none until
  // either is known).
  QSize preferredSize() const { return preferred_; }
  // Called once when an interface that never asked for a size has settled on one.
  void onSizeSettled(std::function<void(QSize)> handler) { onSizeSettled_ = std::move(handler); }

  // A window size counts as settled when two looks a tick apart agree and it is at least
  // 50 × 50; none otherwise.
  static std::optional<QSize> settledSize(QSize previous, QSize now);

 private:
  explicit EmbeddedEditorView(AudioUnit& unit);
  bool instantiate();
  static int resizeRequested(void* handle, int width, int height);
  QSize interfaceWindowSize() const;
  void watchSize();

  AudioUnit& unit_;
  SuilHostImpl* host_ = nullptr;
  SuilInstanceImpl* ui_ = nullptr;
  QTimer idle_;
  QTimer sizeWatch_;
  int sizeLooks_ = 0;
  QSize lastLook_;
  QSize preferred_;
  bool requested_ = false;
  std::function<void(QSize)> onSizeSettled_;
  std::unique_ptr<OutputFeed> feed_;
};

}  // namespace ambio::platform
