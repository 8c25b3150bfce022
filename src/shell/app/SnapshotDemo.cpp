#include "shell/app/SnapshotDemo.h"

#include <algorithm>

namespace ambio::SnapshotDemo {
namespace {

using Phase = RoomCalibrator::Phase;
using Stage = RoomCalibrator::Stage;

// The running screen is pictured with five speakers measured and the sixth under way.
constexpr std::size_t kMeasuredBefore = 5;

}  // namespace

std::optional<RoomCalibrator::MeasuringPreview> measuring(const QString& stage, std::span<const Speaker> speakers,
                                                          int positions) {
  RoomCalibrator::MeasuringPreview state{.phase = Phase::running(), .position = 3, .donePositions = {1, 2},
                                         .stage = Stage::frequency};
  if (stage == QLatin1String("position")) {
    state.phase = Phase::waitingForPosition(3);
    return state;
  }
  if (stage == QLatin1String("countdown")) {
    state.countdown = 4;
    state.status = QStringLiteral("Sal de la zona de escucha y guarda silencio… 4");
    return state;
  }
  if (stage == QLatin1String("running")) {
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

}  // namespace ambio::SnapshotDemo
