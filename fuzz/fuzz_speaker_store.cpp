// The speaker store's start-up reads: the current configuration, the configuration of every
// interface, the saved calibrations and the active calibration of each, from any stored bytes.
// Input: four parts split by "%%" lines — the three JSON texts, then one "uid uuid" line per
// active calibration (a line without a space stores a number, which spoils that map).
// Whatever the store reads, written again and read by a new store, is the same state.
#include "FuzzInput.h"
#include "WithoutSlotIds.h"
#include "audio/store/SpeakerStore.h"
#include "platform/json/JsonWriter.h"
#include "platform/json/Uuid.h"

using namespace ambio;
using platform::DefaultsDictionary;
using platform::DefaultsValue;
using platform::UserDefaults;
namespace json = platform::json;

namespace {

DefaultsValue activeMap(const QByteArray& text) {
  DefaultsDictionary active;
  for (const QByteArray& line : text.split('\n')) {
    const qsizetype space = line.indexOf(' ');
    if (space < 0) active.insert_or_assign(QString::fromUtf8(line), DefaultsValue(std::int64_t{1}));
    else active.insert_or_assign(QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1)));
  }
  return DefaultsValue(std::move(active));
}

void fill(UserDefaults& defaults, const std::vector<QByteArray>& part) {
  const QString keys[] = {SpeakerStore::key, SpeakerStore::byDeviceKey, SpeakerStore::profilesKey};
  for (int i = 0; i < 3; ++i)
    if (!part[i].isEmpty()) defaults.set(keys[i], DefaultsValue(part[i]));
  if (!part[3].isEmpty()) defaults.set(SpeakerStore::activeKey, activeMap(part[3]));
}

// The store's state written the way the store writes it.
void writeState(UserDefaults& defaults, const SpeakerStore& store) {
  if (store.config()) {
    const auto bytes = json::encodeRecord(*store.config());
    FUZZ_CHECK(bytes.has_value());
    defaults.set(SpeakerStore::key, *bytes);
  }
  json::Object devices;
  for (const auto& [uid, config] : store.byDevice()) devices.add(uid, config.toJson());
  const auto devicesBytes = json::encode(devices);
  FUZZ_CHECK(devicesBytes.has_value());
  defaults.set(SpeakerStore::byDeviceKey, *devicesBytes);
  json::Object calibrations;
  for (const auto& [uid, profiles] : store.allProfiles()) {
    json::Array array;
    for (const auto& p : profiles) array.append(p.toJson());
    calibrations.add(uid, std::move(array));
  }
  const auto calibrationBytes = json::encode(calibrations);
  FUZZ_CHECK(calibrationBytes.has_value());
  defaults.set(SpeakerStore::profilesKey, *calibrationBytes);
  DefaultsDictionary active;
  for (const auto& [uid, id] : store.activeByDevice()) active.emplace(uid, json::uuidString(id));
  defaults.set(SpeakerStore::activeKey, DefaultsValue(std::move(active)));
}

// Slots stored without an id read with new ones until a save writes them.
void checkSame(const SpeakerStore& a, const SpeakerStore& b) {
  using fuzz::withoutSlotIds;
  FUZZ_CHECK(a.config() == b.config());
  FUZZ_CHECK(withoutSlotIds(a.byDevice()) == withoutSlotIds(b.byDevice()));
  FUZZ_CHECK(withoutSlotIds(a.allProfiles()) == withoutSlotIds(b.allProfiles()));
  FUZZ_CHECK(a.activeByDevice() == b.activeByDevice());
  FUZZ_CHECK(withoutSlotIds(a.profiles()) == withoutSlotIds(b.profiles()));
  FUZZ_CHECK(a.activeProfileID() == b.activeProfileID());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto part = fuzz::parts(data, size, 4);
  UserDefaults stored;
  fill(stored, part);
  SpeakerStore first(stored);
  if (first.config()) FUZZ_CHECK(first.config()->isFinite());
  // A start-up save that had to activate an interface's first calibration leaves its
  // configuration to the next save; after that one the state no longer changes by saving.
  first.save();

  // What the first store saved while starting reads back as its state.
  SpeakerStore second(stored);
  checkSame(first, second);

  // And its whole state, written afresh, reads back the same.
  UserDefaults rewritten;
  writeState(rewritten, first);
  SpeakerStore third(rewritten);
  checkSame(first, third);
  return 0;
}
