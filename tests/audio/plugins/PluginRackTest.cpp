/*
 * Drives the plug-in rack against a configuration held in memory, with the real test plug-ins
 * behind it. Edits change the configuration through the rack's write callback; a separate sync
 * then starts the loads, which finish while the event loop runs and rebuild the chain. Tests must
 * therefore sync and wait before they look at instances. Editor windows and saved states are
 * followed back into the slots, and the tests on editor timing replace real time with a manual
 * clock.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <atomic>

#include "audio/plugins/PluginRack.h"
#include "platform/plugins/TestPlugins.h"
#include "platform/time/Clock.h"
#include "support/EventLoop.h"

using namespace ambio;
using namespace ambio::testing;
using platform::Clock;

namespace {

// Dereferences the lookup unchecked, so the test plug-in has to be installed. The given name
// replaces its own, which makes window titles and error sentences predictable.
PluginCatalog::Item itemFor(const char* uri, const char* name) {
  auto component = *installed(uri);
  component.name = name;
  return PluginCatalog::itemFor(component);
}

PluginSlot slotOf(const char* uri, const char* name = "Efecto") { return itemFor(uri, name).slot; }

// The store as the rack sees it: a configuration, counted writes and chain rebuilds. Like the
// coordinator, a test calls syncPlugins itself after a write.
struct RackFixture : ::testing::Test {
  // Reset to empty, it stands for a store without a configuration, where edits must write nothing.
  std::optional<SpeakerConfig> config = SpeakerConfig{};
  int writes = 0;
  int rebuilds = 0;
  std::function<std::shared_ptr<PluginInstance>(const PluginSlot&)> loader;
  std::uint32_t deviceCycle = 0;
  // Declared last because its callbacks use the fields above: they exist before the rack is built
  // and outlive it. The empty last entry is the record folder, so no run record is kept.
  PluginRack rack{{[this] { return config; },
                   [this](const SpeakerConfig& c) {
                     config = c;
                     ++writes;
                   },
                   [this](const SpeakerConfig&) { ++rebuilds; },
                   [this](const PluginSlot& s, std::uint32_t cycleFrames) {
                     // A test may set its own loader to delay a load. It runs off the test's
                     // thread, so what it shares with the test needs synchronising.
                     return loader ? loader(s) : PluginInstance::load(s, 48000, cycleFrames);
                   },
                   [this] { return deviceCycle; },
                   {}}};

  // The clock is shared by the whole process; a manual one left on would stall timers in later
  // tests.
  void TearDown() override { Clock::reset(); }

  // Needs a configuration to be present. Ask again after an edit instead of keeping the reference,
  // since a write assigns the whole configuration.
  std::vector<PluginSlot>& slotsOf(Speaker speaker) { return config->settings[speaker].plugins; }

  void syncAndSettle() {
    rack.syncPlugins(*config);
    // Waiting runs the event loop, which lets finished loads be taken in. A timeout fails the test
    // but returns only from this helper.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rack.loadingPlugins()->empty(); }, 5000));
  }

  // Moves the manual clock on in steps of 100 ms; after each, the timers it made due run (an
  // advance queues their timeouts for the next turn of the loop), before the next step.
  void advance(double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      Clock::advance(Clock::fromMilliseconds(100));
      QCoreApplication::processEvents();
    }
  }

  // The editor's window, which opens one turn after openPluginUI.
  QWidget* windowOf(const QUuid& id) {
    // The entry must already be there when this is called; only its window comes later.
    EXPECT_TRUE(test::waitUntil([&] { return rack.pluginWindows().at(id)->window() != nullptr; }));
    return rack.pluginWindows().at(id)->window();
  }
};

}  // namespace

TEST_F(RackFixture, SyncLoadsTheLayoutsSlotsAndRebuildsTheChainPerLoad) {
  slotsOf(Speaker::L) = {slotOf(kGainUri)};
  slotsOf(Speaker::R) = {slotOf(kStereoUri)};
  slotsOf(Speaker::C) = {slotOf(kGainUri)};  // not a speaker of the stereo layout
  rack.syncPlugins(*config);
  EXPECT_EQ(rack.loadingPlugins()->size(), 2u);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rack.loadingPlugins()->empty(); }, 5000));
  EXPECT_EQ(rack.plugins().size(), 2u);
  // Each finished load rebuilds the chain once, so the speakers that are ready first need not wait
  // for the others.
  EXPECT_EQ(rebuilds, 2);
  EXPECT_FALSE(rack.plugins().count(slotsOf(Speaker::C)[0].id));
  float sample = 1.0f;
  rack.plugins().at(slotsOf(Speaker::L)[0].id)->process(&sample, 1);
  // Tells the two plug-ins apart: the gain on L turns 1.0 into 0.5, while the stereo one on R
  // would give 2.0.
  EXPECT_EQ(sample, 0.5f);
}

TEST_F(RackFixture, FailedLoadShowsItsSentenceUntilTheNextChangeRetries) {
  slotsOf(Speaker::L) = {slotOf(kBrokenUri, "Roto")};
  const QUuid id = slotsOf(Speaker::L)[0].id;
  syncAndSettle();
  EXPECT_EQ(rack.pluginErrors()->at(id), QString::fromUtf8("No se pudo cargar Roto: el plugin no se pudo crear."));
  EXPECT_EQ(rebuilds, 0);
  // The configuration is unchanged; a sync alone is enough to try a failed slot again.
  rack.syncPlugins(*config);
  EXPECT_TRUE(rack.loadingPlugins()->count(id));
  EXPECT_FALSE(rack.pluginErrors()->count(id));  // cleared as the new attempt starts
  ASSERT_TRUE(QTest::qWaitFor([&] { return rack.loadingPlugins()->empty(); }, 5000));
  EXPECT_TRUE(rack.pluginErrors()->count(id));
}

TEST_F(RackFixture, ALoadedSlotIsNotReloadedWhenItsStateBypassOrNameChange) {
  slotsOf(Speaker::L) = {slotOf(kGainUri)};
  syncAndSettle();
  // Holding the pointer keeps the first instance alive, so a reloaded one could not reuse its
  // address and pass the comparison.
  auto first = rack.plugins().begin()->second;
  slotsOf(Speaker::L)[0].bypass = true;
  slotsOf(Speaker::L)[0].name = "Otro";
  // Saving a plug-in's state also changes this field. Reloading on that change would replace the
  // running instance after each save.
  slotsOf(Speaker::L)[0].state = QByteArray("x");
  rack.syncPlugins(*config);
  EXPECT_TRUE(rack.loadingPlugins()->empty());
  EXPECT_EQ(rack.plugins().begin()->second, first);
}

TEST_F(RackFixture, SlotRemovedWhileLoadingIsDiscarded) {
  slotsOf(Speaker::L) = {slotOf(kGainUri)};
  rack.syncPlugins(*config);
  // Removed without another sync, so the rack has to look at the current configuration when the
  // load finishes.
  slotsOf(Speaker::L).clear();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rack.loadingPlugins()->empty(); }, 5000));
  EXPECT_TRUE(rack.plugins().empty());
  EXPECT_EQ(rebuilds, 0);
}

TEST_F(RackFixture, RemovingASlotDropsItsInstanceAndClosesItsEditor) {
  rack.addPlugin(itemFor(kGainUri, "Vintage"), Speaker::L);
  const QUuid id = slotsOf(Speaker::L)[0].id;
  syncAndSettle();
  rack.openPluginUI(id, Speaker::L);
  QPointer<QWidget> window = windowOf(id);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Vintage — L · Frontal izquierdo · 1/2"));
  // Weak, so the test itself does not keep the instance alive and expiry shows that the last owner
  // let go.
  std::weak_ptr<PluginInstance> instance = rack.plugins().at(id);
  rack.removePlugin(id, Speaker::L);
  rack.syncPlugins(*config);
  EXPECT_TRUE(rack.plugins().empty());
  EXPECT_TRUE(rack.pluginWindows().empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));  // deleted in a later turn
  EXPECT_TRUE(instance.expired());
}

TEST_F(RackFixture, SlotEditsFollowTheirRules) {
  const PluginSlot a = slotOf(kGainUri, "A"), b = slotOf(kGainUri, "B"), c = slotOf(kGainUri, "C");
  auto names = [&] {
    QStringList out;
    for (const auto& s : slotsOf(Speaker::L)) out << s.name + (s.bypass ? "*" : "");
    return out.join(",");
  };
  struct Case {
    const char* name;
    std::vector<PluginSlot> before;
    std::function<void()> edit;
    const char* after;
    // Only adding to a full speaker skips the write. A move past either end or a replace with an
    // unknown id still writes the unchanged list once.
    int writes;
  } cases[] = {
      {"add to a speaker with two", {a, b}, [&] { rack.addPlugin(itemFor(kGainUri, "N"), Speaker::L); }, "A,B", 0},
      {"add to one", {a}, [&] { rack.addPlugin(itemFor(kGainUri, "N"), Speaker::L); }, "A,N", 1},
      {"three stored slots are cut at the next edit", {a, b, c}, [&] { rack.toggleBypass(c.id, Speaker::L); }, "A,B", 1},
      {"move the first back", {a, b}, [&] { rack.movePlugin(a.id, Speaker::L, -1); }, "A,B", 1},
      {"move the second on", {a, b}, [&] { rack.movePlugin(b.id, Speaker::L, +1); }, "A,B", 1},
      {"move the first on", {a, b}, [&] { rack.movePlugin(a.id, Speaker::L, +1); }, "B,A", 1},
      {"toggle bypass", {a, b}, [&] { rack.toggleBypass(b.id, Speaker::L); }, "A,B*", 1},
      {"remove every slot with the id", {a, a, b}, [&] { rack.removePlugin(a.id, Speaker::L); }, "B", 1},
      {"replace", {a, b}, [&] { rack.replacePlugin(b.id, itemFor(kGainUri, "N"), Speaker::L); }, "A,N", 1},
      {"replace an unknown id", {a}, [&] { rack.replacePlugin(c.id, itemFor(kGainUri, "N"), Speaker::L); }, "A", 1},
  };
  for (auto& c : cases) {
    // Starts each case from a fresh configuration; the slots are then set directly, which does not
    // count as a write.
    config = SpeakerConfig{};
    slotsOf(Speaker::L) = c.before;
    writes = 0;
    c.edit();
    EXPECT_EQ(names(), QString::fromUtf8(c.after)) << c.name;
    EXPECT_EQ(writes, c.writes) << c.name;
  }
}

TEST_F(RackFixture, AddingGivesTheNewSlotAFreshIdentifierAndADefaultSetting) {
  auto item = itemFor(kGainUri, "N");
  rack.addPlugin(item, Speaker::R);
  ASSERT_EQ(slotsOf(Speaker::R).size(), 1u);
  // Edits find slots by id, and removing takes every match. Two slots added from one item must
  // therefore not share its id.
  EXPECT_NE(slotsOf(Speaker::R)[0].id, item.slot.id);
  EXPECT_EQ(config->settings[Speaker::R].trimDb, 0);
  config.reset();
  writes = 0;
  rack.addPlugin(item, Speaker::R);
  EXPECT_EQ(writes, 0);
}

TEST_F(RackFixture, EditorOpensWithinAFewTenthsAfterTheLoad) {
  // Set before the plug-in is added, because adding starts the timed checks that open the editor.
  // The wait for the load uses real time, so no check falls due during it.
  Clock::setManual(true);
  rack.addPlugin(itemFor(kGainUri, "Vintage"), Speaker::L);
  const QUuid id = slotsOf(Speaker::L)[0].id;
  syncAndSettle();
  EXPECT_FALSE(rack.pluginWindows().count(id));
  // Rounds up to five steps, 0.5 s in all, which passes the first check at 0.4 s.
  advance(0.45);
  ASSERT_TRUE(rack.pluginWindows().count(id));
}

TEST_F(RackFixture, ALoadSlowerThanTheTriesNeverOpensTheEditor) {
  Clock::setManual(true);
  std::atomic<bool> release{false};
  loader = [&](const PluginSlot& s) {
    // Blocks the loading thread until the flag is true, so the load outlasts the checks however
    // fast the machine is.
    release.wait(false);
    return PluginInstance::load(s, 48000);
  };
  rack.addPlugin(itemFor(kGainUri, "Lento"), Speaker::L);
  const QUuid id = slotsOf(Speaker::L)[0].id;
  rack.syncPlugins(*config);
  // The last of the 21 checks falls at 21 × 0.4 = 8.4 s, so 8.6 s is past them all.
  advance(8.6);  // 21 checks, every 0.4 s
  release = true;
  release.notify_all();
  // The loader holds references to this test's locals, so the load must end before they go out of
  // scope.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rack.loadingPlugins()->empty(); }, 5000));
  advance(1.0);
  // Giving up on the editor does not give up on the plug-in: the late instance is still taken in.
  EXPECT_TRUE(rack.plugins().count(id));
  EXPECT_FALSE(rack.pluginWindows().count(id));
}

TEST_F(RackFixture, ClosingTheEditorSavesTheStateIntoTheSlot) {
  slotsOf(Speaker::L) = {slotOf(kStateUri)};
  const QUuid id = slotsOf(Speaker::L)[0].id;
  syncAndSettle();
  float sample = 1.0f;
  rack.plugins().at(id)->process(&sample, 1);
  rack.openPluginUI(id, Speaker::L);
  QWidget* window = windowOf(id);
  ASSERT_TRUE(window);
  // Counts from here, so the single write below is the one made by closing the window.
  writes = 0;
  window->close();
  EXPECT_EQ(writes, 1);
  EXPECT_TRUE(rack.pluginWindows().empty());
  ASSERT_TRUE(slotsOf(Speaker::L)[0].state);
  EXPECT_TRUE(slotsOf(Speaker::L)[0].state->startsWith("bplist00"));
}

TEST_F(RackFixture, SavingAllStatesWritesOncePerInstance) {
  slotsOf(Speaker::L) = {slotOf(kGainUri), slotOf(kStateUri)};
  syncAndSettle();
  writes = 0;
  rack.saveAllPluginStates();
  // Two instances give two writes: each state is stored on its own, not gathered into one write.
  EXPECT_EQ(writes, 2);
  EXPECT_TRUE(slotsOf(Speaker::L)[0].state && slotsOf(Speaker::L)[1].state);
}

TEST_F(RackFixture, LoadsAnnounceTheDevicesCycleAsTheNominalBlockLength) {
  // With a cycle of 0 the plug-in is told 512; with 128 it is told 128. The block processed is 64
  // frames, so the reported value cannot be the block's own length.
  for (std::uint32_t cycle : {0u, 128u}) {
    deviceCycle = cycle;
    slotsOf(Speaker::L) = {slotOf(kWorkerUri)};
    syncAndSettle();
    ASSERT_EQ(rack.plugins().size(), 1u);
    auto instance = rack.plugins().begin()->second;
    std::vector<float> block(64, 0.0f);
    instance->process(block.data(), 64);
    EXPECT_EQ(instance->unit().output("nominal"), float(cycle ? cycle : 512)) << cycle;
    // Drops this pass's instance, so the next pass finds one plug-in, loaded with the new cycle.
    slotsOf(Speaker::L).clear();
    rack.syncPlugins(*config);
  }
}
