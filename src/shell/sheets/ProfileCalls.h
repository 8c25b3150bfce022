#pragma once
// Every call the saved-calibrations menu and the name sheet make on the shared objects, in one
// place: stopping the test signal and saving plug-in states on the audio coordinator, and the
// calibration operations of the speaker store. The views reach the model only through this, so
// that a test can record the order of the calls while they still take effect. Without an audio
// coordinator the audio calls do nothing.
//
// Main thread only.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

#include "audio/devices/AudioDevice.h"
#include "audio/eq/TargetCurve.h"
#include "audio/model/SpeakerLayout.h"

namespace ambio {

class AudioSystem;
class SpeakerStore;

class ProfileCalls {
 public:
  ProfileCalls(SpeakerStore& speakers, AudioSystem* audio);
  virtual ~ProfileCalls();

  virtual void stopTest();
  // Answers the names of the plug-ins whose state did not come back in time (see PluginRack).
  virtual std::vector<QString> saveAllPluginStates();
  virtual void activate(const QUuid& id);
  virtual void createProfile(const QString& name, SpeakerLayout layout, bool keepCalibration, TargetCurve target,
                             const std::optional<AudioDevice>& device);
  virtual void duplicate(const QUuid& id);
  virtual void rename(const QUuid& id, const QString& name);
  virtual void deleteProfile(const QUuid& id);
  virtual std::optional<QByteArray> exportData(const QUuid& id);
  // Throws when the bytes are not a calibration; the store is then unchanged.
  virtual void importProfile(const QByteArray& bytes);

  SpeakerStore& speakers() const { return speakers_; }

 private:
  SpeakerStore& speakers_;
  QPointer<AudioSystem> audio_;
};

}  // namespace ambio
