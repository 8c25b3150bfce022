#pragma once
// The records and enumerations of a room calibration's observable state (RoomCalibrator).
#include <QString>
#include <optional>
#include <set>
#include <vector>

#include "audio/eq/EQBand.h"
#include "audio/model/Speaker.h"
#include "calibration/signal/HzRange.h"
#include "calibration/signal/LevelMatch.h"

namespace ambio::Calibration {

// Which step of the calibration applies; selects the wizard's screen.
class Phase {
 public:
  enum class Kind { waitingForPosition, setup, running, levels, knobs, analyzing, results, subResults };

  static Phase setup() { return Phase(Kind::setup); }
  static Phase running() { return Phase(Kind::running); }
  static Phase waitingForPosition(int point) { return Phase(Kind::waitingForPosition, point); }
  static Phase levels() { return Phase(Kind::levels); }
  static Phase knobs() { return Phase(Kind::knobs); }
  static Phase analyzing() { return Phase(Kind::analyzing); }
  static Phase results() { return Phase(Kind::results); }
  static Phase subResults() { return Phase(Kind::subResults); }

  Kind kind() const { return kind_; }
  int point() const { return point_; }  // 1-based, for waitingForPosition only

  friend bool operator==(const Phase&, const Phase&) = default;

 private:
  explicit Phase(Kind kind, int point = 0) : kind_(kind), point_(point) {}
  Kind kind_;
  int point_;
};

enum class Stage { level, frequency, sub };
enum class LevelChoice { retry, check, adjustKnobs, applyOnly, proceed };
enum class KnobAction { next, noKnob, finish };

struct KnobAssist {
  std::vector<Speaker> queue;
  int index = 0;
  double baseExcessDb = 0;
  std::optional<double> liveExcessDb;
  bool started = false;
  friend bool operator==(const KnobAssist&, const KnobAssist&) = default;
};

struct LevelResult {
  Speaker speaker;
  bool ok = false;
  double sensDb = 0;
  double goalDb = 0;
  double sweepDb = -20;
  double micPeakDb = -120;
  double snrDb = 0;
  double trimDb = 0;
  std::optional<double> checkDb = std::nullopt;
  std::vector<QString> measurementWarnings = {};  // the measurement's own: its failure, a weak signal, clipping
  std::vector<LevelAdvice> advice = {};           // the level-matching rule's, renewed with the marks
  // Everything the user reads about the row, in order: the measurement's warnings, then the advice.
  std::vector<QString> warnings() const;
  friend bool operator==(const LevelResult&, const LevelResult&) = default;
};

struct SpeakerResult {
  Speaker speaker;
  bool ok = false;
  double snrDb = 0;
  double trimDb = 0;
  // None when the run measured no delay for the speaker: applying keeps the one it has.
  std::optional<double> delayMs{};
  std::optional<double> distanceM{};
  std::vector<EQBand> bands{};
  std::vector<double> measured{};
  std::vector<double> target{};
  std::vector<double> corrected{};
  HzRange range{20, 20000};
  std::vector<QString> warnings{};
  double levelDb = 0;
  std::optional<double> arrivalMs{};
  std::optional<bool> inverted{};
  friend bool operator==(const SpeakerResult&, const SpeakerResult&) = default;
};

// The outcome of the microphone test.
struct Probe {
  double micPeakDb = -120;
  double noiseDb = -120;
  double snrDb = 0;
  bool ok = false;
  QString message;
  friend bool operator==(const Probe&, const Probe&) = default;
};

// The verdict of a microphone test from its sweep's peak and signal-to-noise ratio.
Probe probeVerdict(double micPeakDb, double snrDb, double noiseDb);

}  // namespace ambio::Calibration
