/*
 * Forwards each call to the speaker store or the audio coordinator and keeps no state of its own.
 */
#include "shell/sheets/ProfileCalls.h"

#include "audio/AudioSystem.h"
#include "audio/store/SpeakerStore.h"

namespace ambio {

ProfileCalls::ProfileCalls(SpeakerStore& speakers, AudioSystem* audio) : speakers_(speakers), audio_(audio) {}

ProfileCalls::~ProfileCalls() = default;

void ProfileCalls::stopTest() {
  // The pointer is a QPointer, so it also turns null when the coordinator is destroyed before this
  // object.
  if (audio_) audio_->stopTest();
}

std::vector<QString> ProfileCalls::saveAllPluginStates() {
  // Without a coordinator the empty list reads as no plug-in left out.
  return audio_ ? audio_->rack().saveAllPluginStates() : std::vector<QString>{};
}

void ProfileCalls::activate(const QUuid& id) { speakers_.activate(id); }

void ProfileCalls::createProfile(const QString& name, SpeakerLayout layout, bool keepCalibration, TargetCurve target,
                                 const std::optional<AudioDevice>& device) {
  // The store takes a pointer, null for no device; it points into the caller's optional, not to a
  // copy.
  speakers_.createProfile(name, layout, keepCalibration, target, device ? &*device : nullptr);
}

void ProfileCalls::duplicate(const QUuid& id) { speakers_.duplicate(id); }

void ProfileCalls::rename(const QUuid& id, const QString& name) { speakers_.rename(id, name); }

void ProfileCalls::deleteProfile(const QUuid& id) { speakers_.deleteProfile(id); }

std::optional<QByteArray> ProfileCalls::exportData(const QUuid& id) { return speakers_.exportData(id); }

void ProfileCalls::importProfile(const QByteArray& bytes) { speakers_.importProfile(bytes); }

}  // namespace ambio
