#pragma once
// What the calibration sheet's footer holds in each phase: its buttons, spacer and labels, left
// to right, with the state that decides which are shown and enabled, their texts, tints and the
// one default (Return) button. The list's shape (kinds and actions) depends only on the phase's
// kind, so the footer is built once per phase and updated in place.
#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "calibration/RoomCalibratorRecords.h"

namespace ambio::FooterModel {

// The one engine operation (or the sheet's dismiss action) a footer button calls.
enum class Action {
  none,  // spacer, label
  dismiss,
  restoreBackup,
  startSubAlignment,
  start,
  cancel,
  retryLevels,
  checkLevels,
  adjustKnobs,
  applyLevelsOnly,
  proceed,
  knobFinish,
  knobNoKnob,
  knobNext,
  reset,
  apply,
  applySubAlignment,
};

struct Item {
  enum class Kind { button, spacer, label };
  Kind kind = Kind::button;
  Action action = Action::none;
  QString text;
  QString symbol;  // empty: text only
  std::optional<QColor> tint;
  bool prominent = false;
  bool isDefault = false;  // the window's Return button
  bool shown = true;
  bool enabled = true;
  QString tooltip;
  friend bool operator==(const Item&, const Item&) = default;
};

// What the footer reads of the engine.
struct State {
  Calibration::Phase::Kind phase = Calibration::Phase::Kind::setup;
  bool busy = false;
  bool hasMic = false;  // micUID present
  bool hasBackup = false;
  bool hasSubAlignTargets = false;
  bool applied = false;
  bool anyLevelOk = false;
  bool hasKnobCandidates = false;
  std::optional<Calibration::KnobAssist> assist;
  bool anyResultOk = false;
};

// The live excess at which a speaker's own volume is right: -1 to +3 dB, both ends included.
bool excessInWindow(double liveExcessDb);

std::vector<Item> items(const State& state);

}  // namespace ambio::FooterModel
