// The calibrator's change signals: each published field marks itself changed; the signals go out
// together one turn later, when whatever operation or job step set them has finished.
#include <array>

#include "audio/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"

namespace ambio {

namespace {

using Signal = void (RoomCalibrator::*)();

// Emission order: what a step is shown by (phase, stage) before what it shows.
constexpr std::array<Signal, 30> kSignals = {
    &RoomCalibrator::phaseChanged,         &RoomCalibrator::stageChanged,
    &RoomCalibrator::settingsChanged,      &RoomCalibrator::micCalChanged,
    &RoomCalibrator::statusChanged,        &RoomCalibrator::errorChanged,
    &RoomCalibrator::noticeChanged,        &RoomCalibrator::probeChanged,
    &RoomCalibrator::busyChanged,          &RoomCalibrator::positionChanged,
    &RoomCalibrator::currentChanged,       &RoomCalibrator::doneChanged,
    &RoomCalibrator::failedChanged,        &RoomCalibrator::failureChanged,
    &RoomCalibrator::donePositionsChanged, &RoomCalibrator::lastResponseChanged,
    &RoomCalibrator::lastResponseSpeakerChanged,
    &RoomCalibrator::resultsChanged,       &RoomCalibrator::selectedChanged,
    &RoomCalibrator::appliedChanged,       &RoomCalibrator::micLevelDbChanged,
    &RoomCalibrator::countdownChanged,     &RoomCalibrator::levelsChanged,
    &RoomCalibrator::levelsCheckedChanged, &RoomCalibrator::assistChanged,
    &RoomCalibrator::subResultChanged,     &RoomCalibrator::subUseAltChanged,
    &RoomCalibrator::hasBackupChanged,     &RoomCalibrator::knobCandidatesChanged,
    &RoomCalibrator::subAlignTargetsChanged,
};

// Gives a signal's position in kSignals, which is both the index of its flag and its turn in the
// emission. A signal absent from the table yields the table's size, one past the last flag, so it
// must be listed there before it is watched.
constexpr std::size_t indexOf(Signal signal) {
  for (std::size_t i = 0; i < kSignals.size(); ++i)
    if (kSignals[i] == signal) return i;
  return kSignals.size();
}

}  // namespace

// Connects the stored fields' notifiers to their flags. The flags are sized and the two computed
// values taken first: noteChanged indexes the vector unchecked, and emitChanges compares against
// these values, so the initial ones are not reported as changes.
void RoomCalibrator::observeChanges() {
  pendingChanges_.assign(kSignals.size(), false);
  knobCandidatesShown_ = knobCandidates();
  subAlignTargetsShown_ = subAlignTargets();
  const auto watch = [this](const platform::PublishedNotifier* notifier, Signal signal) {
    // Looked up once per connection, so a change costs no search.
    const std::size_t field = indexOf(signal);
    connect(notifier, &platform::PublishedNotifier::changed, this, [this, field] { noteChanged(field); });
  };
  // The order of these calls does not matter; the table decides what goes out first.
  watch(settings_.notifier(), &RoomCalibrator::settingsChanged);
  watch(micCal_.notifier(), &RoomCalibrator::micCalChanged);
  watch(phase_.notifier(), &RoomCalibrator::phaseChanged);
  watch(status_.notifier(), &RoomCalibrator::statusChanged);
  watch(error_.notifier(), &RoomCalibrator::errorChanged);
  watch(probe_.notifier(), &RoomCalibrator::probeChanged);
  watch(busy_.notifier(), &RoomCalibrator::busyChanged);
  watch(position_.notifier(), &RoomCalibrator::positionChanged);
  watch(current_.notifier(), &RoomCalibrator::currentChanged);
  watch(done_.notifier(), &RoomCalibrator::doneChanged);
  watch(lastResponse_.notifier(), &RoomCalibrator::lastResponseChanged);
  watch(lastResponseSpeaker_.notifier(), &RoomCalibrator::lastResponseSpeakerChanged);
  watch(failed_.notifier(), &RoomCalibrator::failedChanged);
  watch(failure_.notifier(), &RoomCalibrator::failureChanged);
  watch(results_.notifier(), &RoomCalibrator::resultsChanged);
  watch(selected_.notifier(), &RoomCalibrator::selectedChanged);
  watch(applied_.notifier(), &RoomCalibrator::appliedChanged);
  watch(micLevelDb_.notifier(), &RoomCalibrator::micLevelDbChanged);
  watch(countdown_.notifier(), &RoomCalibrator::countdownChanged);
  watch(stage_.notifier(), &RoomCalibrator::stageChanged);
  watch(levels_.notifier(), &RoomCalibrator::levelsChanged);
  watch(levelsChecked_.notifier(), &RoomCalibrator::levelsCheckedChanged);
  watch(notice_.notifier(), &RoomCalibrator::noticeChanged);
  watch(assist_.notifier(), &RoomCalibrator::assistChanged);
  watch(subResult_.notifier(), &RoomCalibrator::subResultChanged);
  watch(subUseAlt_.notifier(), &RoomCalibrator::subUseAltChanged);
  watch(donePositions_.notifier(), &RoomCalibrator::donePositionsChanged);
  watch(hasBackup_.notifier(), &RoomCalibrator::hasBackupChanged);
  // The computed values are compared when the signals go out; the store's changes only mark
  // them for that comparison.
  connect(&speakers_, &SpeakerStore::configChanged, this,
          [this] { noteChanged(indexOf(&RoomCalibrator::subAlignTargetsChanged)); });
}

// The first change of a turn queues one emitChanges; later ones only set flags. Status set three
// times and then the phase gives one call, which emits phaseChanged (index 0) and then a single
// statusChanged (index 4).
void RoomCalibrator::noteChanged(std::size_t field) {
  pendingChanges_[field] = true;
  if (emitQueued_) return;
  emitQueued_ = true;
  // Dropped by Qt when the calibrator goes away first.
  QMetaObject::invokeMethod(this, &RoomCalibrator::emitChanges, Qt::QueuedConnection);
}

void RoomCalibrator::emitChanges() {
  // Cleared before a slot can run: a field set by a slot must queue another turn, or its flag
  // would stay set with no call to deliver it.
  emitQueued_ = false;
  std::vector<bool> pending(kSignals.size(), false);
  // The swap leaves an all-false vector of full size for new marks, while the loop below reads a
  // local one that outlives the calibrator.
  pending.swap(pendingChanges_);
  // Compared only after the levels or settings changed. A new level table with the same candidates
  // emits levelsChanged without knobCandidatesChanged, and a value that changed and came back
  // before this turn stays silent.
  if (pending[indexOf(&RoomCalibrator::levelsChanged)] || pending[indexOf(&RoomCalibrator::settingsChanged)]) {
    auto candidates = knobCandidates();
    pending[indexOf(&RoomCalibrator::knobCandidatesChanged)] = candidates != knobCandidatesShown_;
    knobCandidatesShown_ = std::move(candidates);
  }
  // The flag arrives as a request to compare and leaves as the answer. The new value is stored
  // before signals go out, so a change made by a slot is compared with this one next turn.
  if (pending[indexOf(&RoomCalibrator::subAlignTargetsChanged)]) {
    auto targets = subAlignTargets();
    pending[indexOf(&RoomCalibrator::subAlignTargetsChanged)] = targets != subAlignTargetsShown_;
    subAlignTargetsShown_ = std::move(targets);
  }
  // A slot may set fields again (they are then marked for the next turn) or destroy the
  // calibrator: stop at once when it is gone.
  QPointer<RoomCalibrator> self(this);
  for (std::size_t i = 0; i < kSignals.size() && self; ++i)
    if (pending[i]) emit(this->*kSignals[i])();
}

}  // namespace ambio
