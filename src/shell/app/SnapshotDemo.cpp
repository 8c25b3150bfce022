/*
 * Computes fixed demo values for the calibration screens and writes them into a RoomCalibrator.
 * The first half is pure: measuring(), levels() and levelRows() turn a stage name or a speaker
 * list into values. The preview functions then store such values in the calibrator's progress,
 * level assistant and subwoofer alignment, and set the phase that goes with them. No sound is
 * played or measured here.
 */
#include "shell/app/SnapshotDemo.h"

#include <algorithm>

#include "calibration/LevelAssistant.h"
#include "calibration/RoomCalibrator.h"

namespace ambio::SnapshotDemo {
namespace {

using Calibration::Phase;
using Calibration::Stage;

// The running screen is pictured with five speakers measured and the sixth under way.
constexpr std::size_t kMeasuredBefore = 5;

}  // namespace

std::optional<MeasuringPreview> measuring(const QString& stage, std::span<const Speaker> speakers, int positions) {
  // The common start of all three stages: point 3 under way, with points 1 and 2 done. Each branch
  // changes only what its screen needs.
  MeasuringPreview state{.phase = Phase::running(), .position = 3, .donePositions = {1, 2}, .stage = Stage::frequency};
  if (stage == QLatin1String("position")) {
    state.phase = Phase::waitingForPosition(3);
    return state;
  }
  if (stage == QLatin1String("countdown")) {
    state.countdown = 4;
    // The number in the sentence repeats the countdown value above; change both together.
    state.status = QStringLiteral("Sal de la zona de escucha y guarda silencio… 4");
    return state;
  }
  if (stage == QLatin1String("running")) {
    // With twelve speakers the first five are done and speakers[5] is current. With five or fewer
    // all are done and none is current; the minimum keeps the range inside the list.
    const auto measured = std::min(kMeasuredBefore, speakers.size());
    state.done.insert(speakers.begin(), speakers.begin() + static_cast<std::ptrdiff_t>(measured));
    if (speakers.size() > kMeasuredBefore) state.current = speakers[kMeasuredBefore];
    state.status = QStringLiteral("Punto 3 de ") + QString::number(positions) + QStringLiteral(" · ") +
                   (state.current ? state.current->name() : QString());
    return state;
  }
  return std::nullopt;
}

double demoLevelDb(Speaker speaker) {
  // There is no default case, so a compiler can point out a speaker that was given no level. The
  // return after the switch covers any other value.
  switch (speaker) {
    case Speaker::L: return 12;
    case Speaker::R: return 13.5;
    case Speaker::C: return 19;
    case Speaker::LFE: return 32;
    case Speaker::Ls: return 13;
    case Speaker::Rs: return 15;
    case Speaker::Lrs: return 1;
    case Speaker::Rrs: return 1;
    case Speaker::Ltf: return 24;
    case Speaker::Rtf: return 23;
    case Speaker::Ltr: return 0;
    case Speaker::Rtr: return 2;
  }
  return 0;
}

std::vector<std::pair<Speaker, double>> levels(std::span<const Speaker> speakers) {
  std::vector<std::pair<Speaker, double>> rows;
  for (const Speaker speaker : speakers) rows.emplace_back(speaker, demoLevelDb(speaker));
  return rows;
}

std::vector<Calibration::LevelResult> levelRows(const std::vector<std::pair<Speaker, double>>& sensitivities,
                                                bool checked, double lfeOffsetDb) {
  std::vector<Calibration::LevelResult> rows;
  for (const auto& [speaker, sensDb] : sensitivities) {
    Calibration::LevelResult row{.speaker = speaker, .ok = true, .sensDb = sensDb};
    // A speaker 1 dB more sensitive gets a sweep 1 dB lower: 12 gives -22 and 32 gives -42. The
    // result stays between -60 and -6 dB, limits reached at sensitivities of 50 and -4.
    row.sweepDb = std::max(std::min(-20 - (sensDb - 10), -6.0), -60.0);
    row.micPeakDb = -18;
    row.snrDb = 52;
    // A small spread that looks measured: +0.3 dB for L, R and C, +0.1 for Ls and Rs, −0.1 for
    // the three-letter speakers.
    const auto n = static_cast<int>(speaker.rawValue().size());
    // checkDb stays unset in an unchecked table. The cast comes before the division, so 3 / 10
    // gives 0.3 and not 0.
    if (checked) row.checkDb = static_cast<double>((7 * n) % 9 - 4) / 10;
    rows.push_back(std::move(row));
  }
  // The matching between speakers is left to LevelAssistant, so the demo table does not work it
  // out a second way.
  return LevelAssistant::matched(std::move(rows), lfeOffsetDb, {});
}

// ---- putting a calibrator into a state ----

void previewMeasuring(RoomCalibrator& cal, const MeasuringPreview& state) {
  // Writes every field of the preview, the empty ones too, so no countdown or current speaker of
  // an earlier state remains.
  RunProgress& progress = cal.progress();
  progress.phase.set(state.phase);
  progress.position.set(state.position);
  progress.current.set(state.current);
  progress.done.set(state.done);
  progress.donePositions.set(state.donePositions);
  progress.countdown.set(state.countdown);
  progress.status.set(state.status);
  progress.stage.set(state.stage);
}

void previewLevels(RoomCalibrator& cal, const std::vector<std::pair<Speaker, double>>& sensitivities, bool checked) {
  // The LFE offset comes from the calibrator's own settings, not from the demo values.
  cal.levelAssistant().show(levelRows(sensitivities, checked, cal.settings().lfeOffset()), checked);
  cal.progress().phase.set(Phase::levels());
  cal.progress().stage.set(Stage::level);
}

void previewKnob(RoomCalibrator& cal, int index, double liveExcessDb) {
  const auto candidates = cal.knobCandidates();
  if (index < 0 || index >= static_cast<int>(candidates.size())) return;
  std::vector<Speaker> queue;
  // The queue keeps the order of the candidates, so `index` means the same speaker in both.
  for (const auto& c : candidates) queue.push_back(c.speaker);
  // The excess is the trim with its sign turned: a trim of -6.5 dB means the speaker is 6.5 dB too
  // loud.
  const double baseExcessDb = -candidates[static_cast<std::size_t>(index)].trimDb;
  cal.levelAssistant().showAssist(Calibration::KnobAssist{std::move(queue), index, baseExcessDb, liveExcessDb, true});
  cal.progress().phase.set(Phase::knobs());
}

void previewSub(RoomCalibrator& cal, std::optional<SubAlign::Result> result, bool useAlt) {
  // The result and the choice of alternative go in first, so they are in place by the time the
  // phase says there are results to show.
  cal.subAlignment().setResult(std::move(result));
  cal.subAlignment().setUseAlt(useAlt);
  cal.progress().stage.set(Stage::sub);
  cal.progress().phase.set(Phase::subResults());
}

}  // namespace ambio::SnapshotDemo
