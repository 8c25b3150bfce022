#pragma once
// Level matching: the pure rule that turns each speaker's measured sensitivity into a trim, the
// level it is matched to and the advice the user reads about it. Every speaker but the LFE is
// brought down to the quietest one, never more than 40 dB below the loudest; the LFE sits
// `lfeOffsetDb` above that. Computed in double: the limits (−40, −30, 0.5, 12 dB) are exact.
#include <QString>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "audio/model/Speaker.h"
#include "calibration/signal/HzRange.h"

namespace ambio {

// One piece of the rule's advice about a speaker, as a value: what it says follows from its kind
// and the change it was given for, so it is told from the measurement's own warnings and renewed
// without reading any sentence.
struct LevelAdvice {
  enum class Kind {
    inlineAttenuator,    // more than 40 dB down and no volume control of its own
    turnAmplifierDown,   // more than 40 dB down
    softwareCut,         // 30 to 40 dB down in software
    tooQuiet,            // more than 12 dB up
    softwareGain,        // 0.5 to 12 dB up in software
  };
  Kind kind;
  double changeDb = 0;  // C, the change the speaker needs: the number a text states

  QString text() const;
  friend bool operator==(const LevelAdvice&, const LevelAdvice&) = default;
};

std::vector<QString> texts(const std::vector<LevelAdvice>& advice);

struct LevelMatch {
  double trimDb = 0;  // rounded to 0.5 dB, within −40 … +12
  double goalDb = 0;  // the level the speaker is matched to
  std::vector<LevelAdvice> advice;
  friend bool operator==(const LevelMatch&, const LevelMatch&) = default;
};

// `sensitivities` are (speaker, band level in dB) in order; a speaker listed twice keeps its last
// entry. Without any speaker but the LFE the result is empty.
std::map<Speaker, LevelMatch> matchLevels(const std::vector<std::pair<Speaker, double>>& sensitivities,
                                          double lfeOffsetDb, const std::set<Speaker>& noKnob);

// The band every level reading measures: 500-2500 Hz, 30-80 Hz for the LFE.
HzRange sensitivityBand(Speaker speaker);

}  // namespace ambio
