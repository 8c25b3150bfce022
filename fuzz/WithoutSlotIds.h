#pragma once
// A plug-in slot stored without an id gets a new one each time it is read, until written back,
// so stored state compares with slot ids cleared.
#include <map>
#include <vector>

#include "audio/model/CalibrationProfile.h"
#include "audio/model/SpeakerConfig.h"

namespace ambio::fuzz {

inline SpeakerConfig withoutSlotIds(SpeakerConfig config) {
  for (auto& [speaker, setting] : config.settings)
    for (auto& slot : setting.plugins) slot.id = QUuid();
  return config;
}

inline CalibrationProfile withoutSlotIds(CalibrationProfile profile) {
  profile.config = withoutSlotIds(std::move(profile.config));
  return profile;
}

template <class T>
std::vector<T> withoutSlotIds(std::vector<T> list) {
  for (auto& item : list) item = withoutSlotIds(std::move(item));
  return list;
}

template <class K, class V>
std::map<K, V> withoutSlotIds(std::map<K, V> map) {
  for (auto& [key, value] : map) value = withoutSlotIds(std::move(value));
  return map;
}

}  // namespace ambio::fuzz
