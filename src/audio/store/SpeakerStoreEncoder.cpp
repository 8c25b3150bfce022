/*
 * Builds three JSON texts from the inside out, splicing pieces already encoded into larger values
 * as json::Encoded. The current configuration goes first, because its text is then embedded in the
 * device map and the calibration lists wherever an equal configuration turns up. Each step
 * remembers its pieces beside the values they came from, and the next call compares against those.
 * A step that fails gives no text of its own, while the other two can still return theirs.
 */
#include "audio/store/SpeakerStoreEncoder.h"

#include <cmath>

#include "platform/json/JsonWriter.h"

namespace ambio {
namespace {

bool negativeZero(double v) { return v == 0 && std::signbit(v); }

template <class T>
bool noNegativeZero(const T& record) {
  return record.allNumbers([](double v) { return !negativeZero(v); });
}

// Whether b is written with the very text a was.
template <class T>
bool sameText(const T& a, const T& b) {
  return a == b && noNegativeZero(a) && noNegativeZero(b);
}

// The date is a number outside the configuration, so its zero needs its own sign check.
bool sameText(const CalibrationProfile& a, const CalibrationProfile& b) {
  return a == b && !negativeZero(a.modified.secondsSinceReference) &&
         !negativeZero(b.modified.secondsSinceReference) && noNegativeZero(a.config) && noNegativeZero(b.config);
}

}  // namespace

SpeakerStoreEncoder::Texts SpeakerStoreEncoder::encode(
    const SpeakerConfig& current, const std::map<QString, SpeakerConfig>& byDevice,
    const std::map<QString, std::vector<CalibrationProfile>>& profiles) {
  Texts texts;
  texts.config = currentText(current);
  texts.byDevice = devicesText(byDevice, current, texts.config);
  texts.profiles = profilesText(profiles, current, texts.config);
  return texts;
}

// Setting by setting: a drag re-encodes the one speaker it changes.
std::optional<QByteArray> SpeakerStoreEncoder::currentText(const SpeakerConfig& config) {
  if (current_ && sameText(current_->config, config)) return current_->text;
  std::map<Speaker, QByteArray> settings;
  bool failed = false;
  const json::Value value = config.toJson([&](Speaker speaker, const SpeakerSetting& setting) -> json::Value {
    std::optional<QByteArray> text;
    if (current_) {
      const auto& before = current_->config.settings;
      if (const auto it = before.find(speaker); it != before.end() && sameText(it->second, setting))
        text = current_->settings.at(speaker);
    }
    if (!text) text = json::encodeRecord(setting);
    if (!text) {
      // The null only fills the place: the flag ends the function before this value is encoded.
      failed = true;
      return nullptr;
    }
    settings.emplace(speaker, *text);
    return json::Encoded{*text};
  });
  if (failed) return std::nullopt;
  auto text = json::encode(value);
  if (!text) return std::nullopt;
  // Reached only when everything encoded, so a failure keeps the last good texts for the next
  // comparison.
  current_ = CurrentText{config, std::move(settings), *text};
  return text;
}

std::optional<QByteArray> SpeakerStoreEncoder::devicesText(const std::map<QString, SpeakerConfig>& byDevice,
                                                           const SpeakerConfig& current,
                                                           const std::optional<QByteArray>& currentText) {
  std::map<QString, Written<SpeakerConfig>> written;
  json::Object devices;
  bool failed = false;
  for (const auto& [uid, config] : byDevice) {
    // An entry taken from the current text is not remembered here. After a switch from interface A
    // to B, A's entry is therefore encoded once more and kept from then on.
    if (currentText && sameText(config, current)) {
      devices.add(uid, json::Encoded{*currentText});
      continue;
    }
    // Taking the node out lets an unchanged entry move to the new map without copying its text.
    auto before = devices_.extract(uid);
    if (!before.empty() && sameText(before.mapped().value, config)) {
      devices.add(uid, json::Encoded{before.mapped().text});
      written.insert(std::move(before));
      continue;
    }
    const auto text = json::encodeRecord(config);
    if (!text) {
      // The loop goes on so that the remaining entries are still remembered, though the map as a
      // whole yields no text.
      failed = true;
      continue;
    }
    devices.add(uid, json::Encoded{*text});
    written.insert_or_assign(uid, Written<SpeakerConfig>{config, *text});
  }
  devices_ = std::move(written);
  if (failed) return std::nullopt;
  return json::encode(devices);
}

// Calibration by calibration; one holding the current configuration embeds its text.
std::optional<QByteArray> SpeakerStoreEncoder::profilesText(
    const std::map<QString, std::vector<CalibrationProfile>>& profiles, const SpeakerConfig& current,
    const std::optional<QByteArray>& currentText) {
  decltype(profiles_) written;
  json::Object calibrations;
  bool failed = false;
  for (const auto& [uid, list] : profiles) {
    json::Array array;
    for (const CalibrationProfile& profile : list) {
      const std::pair key(uid, profile.id);
      auto before = profiles_.extract(key);  // a repeated identifier finds none the second time
      if (!before.empty() && sameText(before.mapped().value, profile)) {
        array.append(json::Encoded{before.mapped().text});
        written.insert(std::move(before));
        continue;
      }
      // A renamed calibration fails the comparison above, yet if its configuration equals the
      // current one, only the fields around it are encoded anew.
      const auto config = currentText && sameText(profile.config, current) ? currentText
                                                                            : json::encodeRecord(profile.config);
      const auto text = config ? json::encode(profile.toJson(json::Encoded{*config})) : std::nullopt;
      if (!text) {
        failed = true;
        continue;
      }
      array.append(json::Encoded{*text});
      // Of two calibrations sharing an identifier, the later one's text is kept; the earlier is
      // compared with it next time, and a mismatch costs only another encoding.
      written.insert_or_assign(key, Written<CalibrationProfile>{profile, *text});
    }
    calibrations.add(uid, std::move(array));
  }
  profiles_ = std::move(written);
  if (failed) return std::nullopt;
  return json::encode(calibrations);
}

}  // namespace ambio
