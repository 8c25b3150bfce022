#pragma once
// The stored-form JSON of the speaker store's three data keys, made so that a save encodes
// only what changed since the one before. A fader drag saves on every event and changes one
// speaker's setting: the other settings keep the text written last time, the current
// configuration is encoded once for its own key, its interface's entry and the active
// calibration, and the other interfaces and calibrations keep theirs.
//
// A remembered text stands in only for a value equal to the one it was written from, field by
// field, with no negative zero in either (0 and -0 compare equal but are written "0" and "-0"),
// so every text is exactly what encoding the whole value afresh gives.
#include <QByteArray>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "audio/model/CalibrationProfile.h"
#include "audio/model/SpeakerConfig.h"

namespace ambio {

class SpeakerStoreEncoder {
 public:
  // Each text is none when its value holds a number JSON cannot write.
  struct Texts {
    std::optional<QByteArray> config;    // the current configuration
    std::optional<QByteArray> byDevice;  // interface UID → configuration
    std::optional<QByteArray> profiles;  // interface UID → list of calibrations
  };

  Texts encode(const SpeakerConfig& current, const std::map<QString, SpeakerConfig>& byDevice,
               const std::map<QString, std::vector<CalibrationProfile>>& profiles);

 private:
  template <class T>
  struct Written {
    T value;
    QByteArray text;
  };
  struct CurrentText {
    SpeakerConfig config;
    std::map<Speaker, QByteArray> settings;
    QByteArray text;
  };

  std::optional<QByteArray> currentText(const SpeakerConfig& config);
  std::optional<QByteArray> devicesText(const std::map<QString, SpeakerConfig>& byDevice,
                                        const SpeakerConfig& current, const std::optional<QByteArray>& currentText);
  std::optional<QByteArray> profilesText(const std::map<QString, std::vector<CalibrationProfile>>& profiles,
                                         const SpeakerConfig& current, const std::optional<QByteArray>& currentText);

  std::optional<CurrentText> current_;
  // Only what the last save wrote: entries of removed interfaces and calibrations go.
  std::map<QString, Written<SpeakerConfig>> devices_;
  std::map<std::pair<QString, QUuid>, Written<CalibrationProfile>> profiles_;
};

}  // namespace ambio
