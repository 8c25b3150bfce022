#pragma once
// An editor of a plug-in's control parameters, for a plug-in whose own editor cannot be shown:
// per control input a slider, a toggle or a list from the port's range and scale points, per
// control output its value, kept current, and per file parameter a button that chooses one. Controls write through the unit's control path, the
// same one the plug-in's own editor uses. Main thread only; the unit must outlive the view.
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/OutputFeed.h"

class QLabel;

namespace ambio::platform {

class ParameterEditorView : public QWidget {
 public:
  // None when the plug-in has no control port or file parameter to show.
  static std::unique_ptr<ParameterEditorView> create(AudioUnit& unit);

  // The size the window opens at: the controls' own, at least 360 × 80 and at most 720 × 560
  // (the rest scrolls).
  QSize preferredSize() const;

 private:
  ParameterEditorView(AudioUnit& unit, std::vector<AudioUnit::ControlPort> ports);
  QWidget* controlFor(const AudioUnit::ControlPort& port, float value, QLabel* valueLabel);
  void showOutput(std::uint32_t port, float value);

  AudioUnit& unit_;
  std::vector<AudioUnit::ControlPort> ports_;
  std::map<std::uint32_t, QLabel*> readouts_;  // by port index
  QWidget* content_ = nullptr;
  std::unique_ptr<OutputFeed> feed_;
};

}  // namespace ambio::platform
