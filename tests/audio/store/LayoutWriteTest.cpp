/*
 * Applies speaker configurations to virtual audio interfaces through SpeakerStore::applyToSystem
 * and checks the results in three places: the labels and stereo pair on the device, the backups in
 * the defaults, and the message for the user. The fixture starts the hardware from rigJson before
 * each test and keeps its state in a temporary file, so a restart can show what was persisted. A
 * test stores a configuration first and then applies it to a device loaded at that moment. Faults
 * added to the virtual hardware drive the refusal cases.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "audio/devices/AudioDevice.h"
#include "audio/devices/HAL.h"
#include "audio/store/SpeakerStore.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"
#include "support/LayoutOnOutputs.h"

using namespace ambio;
using platform::UserDefaults;
namespace hw = platform::hw;

namespace {

// Marks an output without a speaker, written as "unknown" in the rig's JSON.
constexpr std::uint32_t U = hw::kChannelLabelUnknown;

// An 8-channel and a 10-channel interface, each with a layout and stereo pair of its own.
const char* const rigJson = R"({
  "name": "layout write",
  "defaultOutput": "iface-8",
  "devices": [
    {"uid": "iface-8", "name": "Interface 8", "output": {"streams": [8]},
     "layout": [1, 2, "unknown", "unknown", "unknown", "unknown", "unknown", "unknown"],
     "stereoPair": [3, 4]},
    {"uid": "iface-10", "name": "Interface 10", "output": {"streams": [10]},
     "layout": [], "stereoPair": [1, 2]}
  ]
})";

// An interface without a backup and one whose backup is an empty list both give an empty vector,
// so a test that must tell them apart also asks the dictionary with contains().
std::vector<std::uint32_t> backupOf(const UserDefaults& d, const QString& key, const QString& uid) {
  const auto dictionary = d.dictionaryValue(key);
  if (!dictionary || !dictionary->contains(uid)) return {};
  std::vector<std::uint32_t> out;
  const auto array = dictionary->at(uid).toArray();
  for (const auto& v : array.value()) out.push_back(static_cast<std::uint32_t>(*v.toInteger()));
  return out;
}

QString accepted(const QString& name, const QString& layout) {
  return "Aplicado: " + name + " configurada como " + layout +
         ". Apple Music y Apple TV ya pueden salir directamente por ella.";
}

// The status is passed as text because the expected number is not always the code of the injected
// fault.
QString refused(const QString& status) {
  return "macOS no aceptó la configuración (error " + status +
         "). Tessaro Ambio seguirá enviando cada canal a su salida con su propio mapa.";
}

// The store is built on the defaults, so `defaults` has to be declared before it. Each test gets
// its own directory, defaults and store, and nothing written by one reaches the next.
struct LayoutWriteTest : ::testing::Test {
  QTemporaryDir dir;
  UserDefaults defaults;  // in memory
  SpeakerStore store{defaults};
  std::shared_ptr<hw::World> world;

  void SetUp() override { startHardware(); }
  // The current world and the clock are shared by the whole process, so both are put back for the
  // tests that follow.
  void TearDown() override {
    world.reset();
    hw::World::setCurrent(nullptr);
    platform::Clock::reset();
  }
  // Another start of the virtual hardware reads back what was written before, unless forgotten.
  void startHardware(bool forget = false) {
    world.reset();
    if (forget) QFile::remove(dir.filePath("hardware.json"));
    hw::World::setCurrent(nullptr);
    hw::World::Options options;
    options.manual = true;
    options.statePath = dir.filePath("hardware.json").toStdString();
    world = hw::World::install(hw::Rig::fromJson(rigJson), options);
  }
  // Looks the ID up in the present world on each call, so it can still be used after
  // startHardware() has replaced that world.
  AudioDevice device(const char* uid) const { return AudioDevice::load(world->deviceID(uid)); }
  // A count of 1 confines the fault to the first matching call, which the backup-only case below
  // depends on. The fault belongs to the present world, so it must be added after startHardware()
  // and before the call it should disturb.
  void fail(const char* uid, const char* call, std::uint32_t selector, hw::Status status, int count = -1) {
    hw::Rig::Fault f;
    f.kind = hw::Rig::FaultKind::status;
    f.device = uid;
    f.call = call;
    f.selector = selector;
    f.status = status;
    f.count = count;
    world->addFault(f);
  }
};

}  // namespace

TEST_F(LayoutWriteTest, SevenOneOnEightChannelsWritesItsLabelsAndPairAndPersists) {
  store.setConfig(test::layoutOnOutputs("iface-8", SpeakerLayout::s71));
  store.applyToSystem(device("iface-8"));
  // The first six outputs get labels 1 to 6, but Lrs and Rrs get 33 and 34, not 7 and 8.
  const std::vector<std::uint32_t> expected{1, 2, 3, 4, 5, 6, 33, 34};
  EXPECT_EQ(HAL::outputLayoutLabels(world->deviceID("iface-8")), expected);
  EXPECT_EQ(HAL::stereoPair(world->deviceID("iface-8")), (std::array<std::uint32_t, 2>{1, 2}));
  EXPECT_EQ(store.applyMessage(), accepted("Interface 8", "7.1"));

  startHardware();
  EXPECT_EQ(device("iface-8").layout, expected);
  EXPECT_EQ(HAL::stereoPair(world->deviceID("iface-8")), (std::array<std::uint32_t, 2>{1, 2}));
}

TEST_F(LayoutWriteTest, BackupsAreWrittenOncePerInterface) {
  store.setConfig(test::layoutOnOutputs("iface-8", SpeakerLayout::s71));
  store.applyToSystem(device("iface-8"));
  const std::vector<std::uint32_t> firstLayout{1, 2, U, U, U, U, U, U};
  EXPECT_EQ(backupOf(defaults, SpeakerStore::backupKey, "iface-8"), firstLayout);
  EXPECT_EQ(backupOf(defaults, SpeakerStore::stereoBackupKey, "iface-8"), (std::vector<std::uint32_t>{3, 4}));

  // Swapping left and right makes the second write differ from the first. A backup taken again
  // here would hold 1 to 6, 33, 34 and the pair 1, 2 in place of the rig's own values.
  SpeakerConfig swapped = *store.config();
  swapped.settings[Speaker::L].channel = 2;
  swapped.settings[Speaker::R].channel = 1;
  store.setConfig(swapped);
  store.applyToSystem(device("iface-8"));  // the device now holds the first write's values
  EXPECT_EQ(backupOf(defaults, SpeakerStore::backupKey, "iface-8"), firstLayout);
  EXPECT_EQ(backupOf(defaults, SpeakerStore::stereoBackupKey, "iface-8"), (std::vector<std::uint32_t>{3, 4}));

  store.setConfig(test::layoutOnOutputs("iface-10", SpeakerLayout::s51));
  store.applyToSystem(device("iface-10"));
  EXPECT_EQ(backupOf(defaults, SpeakerStore::backupKey, "iface-8"), firstLayout);  // others stay
  EXPECT_EQ(backupOf(defaults, SpeakerStore::backupKey, "iface-10"), std::vector<std::uint32_t>{});
  // This interface starts with an empty layout, so its backup is an empty list. The comparison
  // above would also pass with no entry at all, hence this check that one exists.
  EXPECT_TRUE(defaults.dictionaryValue(SpeakerStore::backupKey)->contains("iface-10"));
  EXPECT_EQ(backupOf(defaults, SpeakerStore::stereoBackupKey, "iface-10"), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(LayoutWriteTest, LabelsFollowTheChannelsOfTheConfiguration) {
  struct Case {
    const char* what;
    const char* uid;
    SpeakerLayout layout;
    std::function<void(SpeakerConfig&)> edit;
    std::vector<std::uint32_t> labels;
  } cases[] = {
      {"5.1 on 10 channels", "iface-10", SpeakerLayout::s51, [](SpeakerConfig&) {},
       {1, 2, 3, 4, 5, 6, U, U, U, U}},
      {"a channel beyond the device is left out", "iface-8", SpeakerLayout::s71,
       [](SpeakerConfig& c) { c.settings[Speaker::Rrs].channel = 12; }, {1, 2, 3, 4, 5, 6, 33, U}},
      {"the later speaker wins a shared channel", "iface-8", SpeakerLayout::s71,
       [](SpeakerConfig& c) { c.settings[Speaker::Lrs].channel = 3; }, {1, 2, 33, 4, 5, 6, U, 34}},
      {"a speaker without a setting is unassigned", "iface-8", SpeakerLayout::s51,
       [](SpeakerConfig& c) { c.settings.erase(Speaker::C); }, {1, 2, U, 4, 5, 6, U, U}},
      {"settings outside the layout play no part", "iface-8", SpeakerLayout::stereo,
       [](SpeakerConfig& c) { c.settings[Speaker::C].channel = 3; }, {1, 2, U, U, U, U, U, U}},
  };
  // The cases share one world, so each write also has to clear the labels left by the case before.
  // Moving Lrs from 7 to 3 replaces C's label 3 with 33 and leaves output 7 unknown. Moving Rrs to
  // 12 on eight channels drops label 34, and the message still reports success.
  for (const auto& c : cases) {
    SpeakerConfig config = test::layoutOnOutputs(c.uid, c.layout);
    c.edit(config);
    store.setConfig(config);
    // Cleared so that the sentence from the previous case cannot satisfy the check below.
    store.setApplyMessage(std::nullopt);
    store.applyToSystem(device(c.uid));
    EXPECT_EQ(HAL::outputLayoutLabels(world->deviceID(c.uid)), c.labels) << c.what;
    // The QString makes this a comparison of text; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(store.applyMessage(), accepted(c.uid == QString("iface-8") ? "Interface 8" : "Interface 10",
                                             c.layout.rawValue()))
        << c.what;
  }
}

TEST_F(LayoutWriteTest, WithoutLeftOrRightNoPairIsWrittenOrBackedUp) {
  SpeakerConfig config = test::layoutOnOutputs("iface-8", SpeakerLayout::s51);
  // Channel 0 means unassigned. Without a right speaker there is no stereo target, so the pair
  // stays at the rig's 3 and 4, while the labels are still applied and success is reported.
  config.settings[Speaker::R].channel = 0;
  store.setConfig(config);
  store.applyToSystem(device("iface-8"));
  EXPECT_FALSE(store.stereoTarget());
  EXPECT_EQ(HAL::stereoPair(world->deviceID("iface-8")), (std::array<std::uint32_t, 2>{3, 4}));
  EXPECT_FALSE(defaults.contains(SpeakerStore::stereoBackupKey));
  EXPECT_EQ(store.applyMessage(), accepted("Interface 8", "5.1"));
}

TEST_F(LayoutWriteTest, AnotherInterfaceOrNoConfigurationChangesNothing) {
  store.applyToSystem(device("iface-8"));  // no configuration
  store.setConfig(test::layoutOnOutputs("iface-10", SpeakerLayout::s51));
  // A marker text shows that applying to an interface other than the configured one neither
  // replaces nor clears the message.
  store.setApplyMessage("antes");
  store.applyToSystem(device("iface-8"));
  EXPECT_EQ(store.applyMessage(), "antes");
  EXPECT_EQ(HAL::outputLayoutLabels(world->deviceID("iface-8")), (std::vector<std::uint32_t>{1, 2, U, U, U, U, U, U}));
  EXPECT_FALSE(defaults.contains(SpeakerStore::backupKey));
  EXPECT_FALSE(defaults.contains(SpeakerStore::stereoBackupKey));
}

TEST_F(LayoutWriteTest, RefusalsGiveTheErrorSentenceWithTheLayoutStatus) {
  // The number in the message is the status of the layout write itself. When that write succeeds
  // but the read back or the stereo pair fails, the sentence is still the refusal, with status 0.
  struct Case {
    const char* what;
    const char* call;
    std::uint32_t selector;
    hw::Status status;
    int count;
    QString message;
    bool stereoBackup;
  } cases[] = {
      {"layout write refused", "set", hw::kPropPreferredChannelLayout, hw::kParamError, -1, refused("-50"), true},
      {"layout write refused with a code", "set", hw::kPropPreferredChannelLayout, hw::kIllegalOperationError, -1,
       refused(QString::number(hw::kIllegalOperationError)), true},
      {"layout read back fails", "get", hw::kPropPreferredChannelLayout, hw::kUnspecifiedError, -1, refused("0"), true},
      {"stereo pair does not stick", "set", hw::kPropPreferredStereoChannels, hw::kIllegalOperationError, -1,
       refused("0"), true},
      {"stereo pair unreadable for the backup only", "get", hw::kPropPreferredStereoChannels, hw::kUnspecifiedError,
       1, accepted("Interface 8", "7.1"), false},
  };
  for (const auto& c : cases) {
    // Starting from a forgotten state brings back the rig's values and leaves the previous case's
    // fault behind with the old world. The backups are removed as well, because an existing one is
    // not written again and would hide what this case does.
    startHardware(true);
    defaults.remove(SpeakerStore::backupKey);
    defaults.remove(SpeakerStore::stereoBackupKey);
    fail("iface-8", c.call, c.selector, c.status, c.count);
    store.setConfig(test::layoutOnOutputs("iface-8", SpeakerLayout::s71));
    store.applyToSystem(device("iface-8"));
    EXPECT_EQ(store.applyMessage(), c.message) << c.what;
    // In the last case the pair cannot be read once, at the time of the backup. No stereo backup
    // is kept, yet the pair is still written and the result counts as accepted.
    EXPECT_EQ(defaults.dictionaryValue(SpeakerStore::stereoBackupKey).has_value(), c.stereoBackup) << c.what;
    // The layout backup exists even where the write was refused.
    EXPECT_TRUE(defaults.dictionaryValue(SpeakerStore::backupKey)) << c.what;
  }
}

// A new calibration for a larger layout takes the interface's suggested channels for the
// speakers that had no setting, and keeps those of the others.
using CreateForInterfaceTest = LayoutWriteTest;
TEST_F(CreateForInterfaceTest, NewSpeakersTakeTheSuggestedChannels) {
  SpeakerConfig config = test::layoutOnOutputs("iface-10", SpeakerLayout::s71);
  // Moves L away from its usual channel 1, so that keeping the old setting can be told apart from
  // taking a suggestion.
  config.settings[Speaker::L].channel = 5;
  store.setConfig(config);
  const AudioDevice iface = device("iface-10");
  store.createProfile("Alturas", SpeakerLayout::s714, false, std::nullopt, &iface);
  const auto& settings = store.config()->settings;
  EXPECT_EQ(settings.at(Speaker::L).channel, 5);
  // The 7.1 layout fills channels 1 to 8, which leaves 9 and 10 for the first two new speakers.
  // The other two would need 11 and 12 on a ten-channel interface, so they stay at 0, unassigned.
  EXPECT_EQ(settings.at(Speaker::Ltf).channel, 9);
  EXPECT_EQ(settings.at(Speaker::Rtf).channel, 10);
  EXPECT_EQ(settings.at(Speaker::Ltr).channel, 0);
  EXPECT_EQ(settings.at(Speaker::Rtr).channel, 0);
  EXPECT_EQ(store.activeProfile()->name, "Alturas");
}
