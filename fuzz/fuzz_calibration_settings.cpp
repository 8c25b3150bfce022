// The calibration settings and the configuration backups as stored. Input: the settings text,
// a "%%" line, the backups text. Settings that read, written by their own save, read back equal;
// so does every backup that reads, and the whole set of backups after one more backup is stored.
#include "FuzzInput.h"
#include "WithoutSlotIds.h"
#include "calibration/settings/CalibrationBackups.h"
#include "calibration/settings/CalibrationSettings.h"

using namespace ambio;
using platform::DefaultsValue;
using platform::UserDefaults;
using fuzz::withoutSlotIds;
namespace json = platform::json;

namespace {

void checkSettings(const QByteArray& text) {
  UserDefaults stored;
  stored.set(CalibrationSettings::key, DefaultsValue(text));
  const auto decoded = json::decodeRecord<CalibrationSettings>(text);
  const CalibrationSettings loaded = CalibrationSettings::load(stored);
  FUZZ_CHECK(loaded == decoded.value_or(CalibrationSettings{}));
  if (!decoded) return;

  UserDefaults rewritten;
  loaded.save(rewritten);
  FUZZ_CHECK(rewritten.contains(CalibrationSettings::key));
  FUZZ_CHECK(CalibrationSettings::load(rewritten) == loaded);
}

void checkBackups(const QByteArray& text) {
  UserDefaults stored;
  stored.set(CalibrationBackups::key, DefaultsValue(text));
  const auto loaded = CalibrationBackups::load(stored);

  // Storing one more backup keeps every one that read and drops the rest.
  const QString extraKey = QStringLiteral("fuzz-extra-device");
  SpeakerConfig extra;
  extra.deviceUID = extraKey;
  CalibrationBackups::store(stored, extraKey, extra);
  const auto reread = CalibrationBackups::load(stored);
  FUZZ_CHECK(!reread.droppedSome);
  auto expected = loaded.backups;
  expected.insert_or_assign(extraKey, extra);
  FUZZ_CHECK(withoutSlotIds(reread.backups) == withoutSlotIds(expected));
  FUZZ_CHECK(CalibrationBackups::load(stored).backups == reread.backups);
  if (loaded.droppedSome) FUZZ_CHECK(stored.dataValue(CalibrationBackups::unreadableKey) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto part = fuzz::parts(data, size, 2);
  checkSettings(part[0]);
  checkBackups(part[1]);
  return 0;
}
