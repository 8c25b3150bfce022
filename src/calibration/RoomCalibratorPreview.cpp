// Demo states for the screenshot mode: a fresh calibrator put straight into a measuring screen, the
// level table, the volume-control assistant or the subwoofer result, filling the fields a real run fills so that
// the wizard draws them alike. The workflow never calls these.
#include <algorithm>

#include "calibration/LevelMatch.h"
#include "calibration/RoomCalibrator.h"

namespace ambio {

void RoomCalibrator::previewLevels(const std::vector<std::pair<Speaker, double>>& sensitivities, bool checked) {
  const auto matches = matchLevels(sensitivities, lfeOffsetDb(), {});
  std::vector<LevelResult> rows;
  for (const auto& [speaker, sensDb] : sensitivities) {
    LevelResult row{.speaker = speaker};
    const auto match = matches.find(speaker);
    row.ok = true;
    row.sensDb = sensDb;
    row.goalDb = match == matches.end() ? 0 : match->second.goalDb;
    row.sweepDb = std::max(std::min(-20 - (sensDb - 10), -6.0), -60.0);
    row.micPeakDb = -18;
    row.snrDb = 52;
    row.trimDb = match == matches.end() ? 0 : match->second.trimDb;
    // A small spread that looks measured: +0.3 dB for L, R and C, +0.1 for Ls and Rs, −0.1 for
    // the three-letter speakers.
    const auto n = static_cast<int>(speaker.rawValue().size());
    if (checked) row.checkDb = static_cast<double>((7 * n) % 9 - 4) / 10;
    if (match != matches.end()) row.warnings = match->second.warnings;
    rows.push_back(std::move(row));
  }
  levels_.set(std::move(rows));
  levelsChecked_.set(checked);
  phase_.set(Phase::levels());
  stage_.set(Stage::level);
}

void RoomCalibrator::previewKnob(int index, double liveExcessDb) {
  const auto candidates = knobCandidates();
  if (index < 0 || index >= static_cast<int>(candidates.size())) return;
  std::vector<Speaker> queue;
  for (const auto& c : candidates) queue.push_back(c.speaker);
  assist_.set(KnobAssist{std::move(queue), index, -candidates[static_cast<std::size_t>(index)].trimDb, liveExcessDb, true});
  phase_.set(Phase::knobs());
}

void RoomCalibrator::previewSub(std::optional<SubAlign::Result> result, bool useAlt) {
  subResult_.set(std::move(result));
  subUseAlt_.set(useAlt);
  stage_.set(Stage::sub);
  phase_.set(Phase::subResults());
}

void RoomCalibrator::previewMeasuring(const MeasuringPreview& state) {
  phase_.set(state.phase);
  position_.set(state.position);
  current_.set(state.current);
  done_.set(state.done);
  donePositions_.set(state.donePositions);
  countdown_.set(state.countdown);
  status_.set(state.status);
  stage_.set(state.stage);
}

}  // namespace ambio
