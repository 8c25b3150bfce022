// Importing a calibration file from anywhere into an interface with saved calibrations. A file
// that does not import leaves the store exactly as it was, stored bytes included; one that does
// adds one calibration and activates it, exports again to a file that imports, and the whole
// state reads back equal in a new store.
#include <algorithm>

#include "FuzzInput.h"
#include "SameValues.h"
#include "audio/store/SpeakerStore.h"

using namespace ambio;
using platform::DefaultsDictionary;
using platform::DefaultsValue;
using platform::UserDefaults;
namespace json = platform::json;

namespace {

SpeakerConfig current() {
  SpeakerConfig config;
  config.deviceUID = QStringLiteral("iface-8");
  config.layout = SpeakerLayout::s51;
  int channel = 1;
  for (const Speaker speaker : config.layout.speakers()) config.settings[speaker].channel = channel++;
  config.masterDb = -3;
  return config;
}

// The store's four keys as stored (compared with fuzz::sameValues).
DefaultsValue storedValues(const UserDefaults& defaults) {
  DefaultsDictionary all;
  for (const QString& key : {SpeakerStore::key, SpeakerStore::byDeviceKey, SpeakerStore::profilesKey,
                             SpeakerStore::activeKey})
    if (auto value = defaults.value(key)) all.emplace(key, std::move(*value));
  return DefaultsValue(std::move(all));
}

void checkSame(const SpeakerStore& a, const SpeakerStore& b) {
  FUZZ_CHECK(a.config() == b.config());
  FUZZ_CHECK(a.byDevice() == b.byDevice());
  FUZZ_CHECK(a.allProfiles() == b.allProfiles());
  FUZZ_CHECK(a.activeByDevice() == b.activeByDevice());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  UserDefaults defaults;
  SpeakerStore store(defaults);
  FUZZ_CHECK(store.setConfig(current()));
  const auto profilesBefore = store.allProfiles();
  const auto activeBefore = store.activeByDevice();
  const auto configBefore = store.config();
  const DefaultsValue storedBefore = storedValues(defaults);

  try {
    store.importProfile(bytes);
  } catch (const json::DecodeError&) {
    FUZZ_CHECK(store.allProfiles() == profilesBefore);
    FUZZ_CHECK(store.activeByDevice() == activeBefore);
    FUZZ_CHECK(store.config() == configBefore);
    FUZZ_CHECK(fuzz::sameValues(storedValues(defaults), storedBefore));
    return 0;
  }
  FUZZ_CHECK(store.profiles().size() == profilesBefore.at(QStringLiteral("iface-8")).size() + 1);
  const auto& before = profilesBefore.at(QStringLiteral("iface-8"));
  FUZZ_CHECK(store.activeProfileID().has_value());
  FUZZ_CHECK(std::none_of(before.begin(), before.end(), [&](const auto& p) { return p.id == *store.activeProfileID(); }));
  FUZZ_CHECK(store.config() && store.config()->deviceUID == QStringLiteral("iface-8"));

  const auto exported = store.exportData(*store.activeProfileID());
  FUZZ_CHECK(exported.has_value());
  store.importProfile(*exported);  // must not throw

  SpeakerStore reread(defaults);
  checkSame(store, reread);
  return 0;
}
