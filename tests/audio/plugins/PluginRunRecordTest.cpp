// The record that keeps a plug-in which crashed or hung the application out of the next start:
// its text, how a start settles the run before, its files, and the rack that loads through it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include "audio/plugins/PluginRack.h"
#include "audio/plugins/PluginRunRecord.h"
#include "platform/plugins/HangingPlugins.h"
#include "platform/plugins/PluginHangWatch.h"
#include "platform/plugins/TestPlugins.h"
#include "platform/plugins/WorkerThreads.h"
#include "support/EventLoop.h"
#include "support/FileSizeLimit.h"

using namespace ambio;
using namespace ambio::testing;
using Entries = PluginRunRecord::Entries;

namespace {

const QUuid a = QUuid::fromString(QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001"));
const QUuid b = QUuid::fromString(QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"));
const QUuid c = QUuid::fromString(QStringLiteral("cccccccc-0000-4000-8000-000000000003"));

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

std::vector<QUuid> manyIds(int count) {
  std::vector<QUuid> ids;
  for (int i = 0; i < count; ++i) ids.push_back(QUuid::createUuid());
  return ids;
}

}  // namespace

TEST(PluginRunRecordText, ReadsItsLinesAndSkipsTheRest) {
  const auto many = manyIds(40);
  QByteArray manyText;
  for (const QUuid& id : many) manyText += "kept-out " + id.toByteArray(QUuid::WithoutBraces) + "\n";
  const std::vector<QUuid> newest(many.end() - 32, many.end());
  struct Case {
    const char* name;
    QByteArray text;
    Entries expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"both kinds",
       "loading aaaaaaaa-0000-4000-8000-000000000001\nkept-out bbbbbbbb-0000-4000-8000-000000000002\n",
       {{a}, {b}}},
      {"no final line break", "kept-out bbbbbbbb-0000-4000-8000-000000000002", {{}, {b}}},
      {"braces and spaces", "kept-out  {bbbbbbbb-0000-4000-8000-000000000002} \r\n", {{}, {b}}},
      {"unknown kind, no identifier, a broken one",
       "crashed aaaaaaaa-0000-4000-8000-000000000001\nloading\nkept-out bbbb\nloading not-an-id\n", {}},
      {"a slot kept out twice counts once, at its newest place",
       "kept-out bbbbbbbb-0000-4000-8000-000000000002\nkept-out cccccccc-0000-4000-8000-000000000003\n"
       "kept-out bbbbbbbb-0000-4000-8000-000000000002\n",
       {{}, {c, b}}},
      {"past the cap only the newest stay", manyText, {{}, newest}},
      {"binary garbage", QByteArray("\0\xff\nloading \0\n", 13), {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Entries read = PluginRunRecord::parse(test.text);
    EXPECT_EQ(read.loading, test.expected.loading);
    EXPECT_EQ(read.keptOut, test.expected.keptOut);
    EXPECT_EQ(PluginRunRecord::parse(PluginRunRecord::format(read)), read);
  }
}

TEST(PluginRunRecordText, TheMarkNamesASlotOnEachLine) {
  struct Case {
    QByteArray text;
    std::vector<QUuid> named;
  };
  const std::vector<Case> cases = {
      {"cccccccc-0000-4000-8000-000000000003\n", {c}},
      {"cccccccc-0000-4000-8000-000000000003", {c}},
      {"cccccccc-0000-4000-8000-000000000003\nrest", {c}},
      // A hang noticed, then a crash: both added to the mark.
      {"aaaaaaaa-0000-4000-8000-000000000001\ncccccccc-0000-4000-8000-000000000003\n", {a, c}},
      {"", {}},
      {"\n", {}},
      {"cccccccc-0000-4000", {}},
      {"some other label\n", {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text.toStdString());
    EXPECT_EQ(PluginRunRecord::markedSlots(test.text), test.named);
  }
}

TEST(PluginRunRecordSettle, KeepsOutTheMarkedSlotsAndTheUnfinishedLoads) {
  struct Case {
    const char* name;
    Entries previous;
    std::vector<QUuid> marked;
    std::vector<QUuid> keptOut;
  };
  const std::vector<Case> cases = {
      {"a clean run before", {}, {}, {}},
      {"a crash while playing", {}, {c}, {c}},
      {"a crash or a hang while a load was under way", {{a}, {}}, {}, {a}},
      {"earlier ones stay, then the unfinished loads, then the marked", {{a}, {b}}, {c}, {b, a, c}},
      {"crashing again moves a slot to the newest place", {{}, {c, b}}, {c}, {b, c}},
      {"a hang kept out already and marked too counts once", {{}, {a}}, {a, c}, {a, c}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Entries settled = PluginRunRecord::settle(test.previous, test.marked);
    EXPECT_TRUE(settled.loading.empty());
    EXPECT_EQ(settled.keptOut, test.keptOut);
  }
}

namespace {

struct RecordFolder : ::testing::Test {
  QTemporaryDir dir;
  QString folder() const { return dir.filePath(QStringLiteral("tessaro-ambio")); }
  QString record() const { return PluginRunRecord::recordPath(folder()); }
  QString mark() const { return PluginRunRecord::markPath(folder()); }
  void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }
};

}  // namespace

TEST_F(RecordFolder, AStartSettlesTheRunBeforeAndRemovesTheMark) {
  writeAll(record(), "loading aaaaaaaa-0000-4000-8000-000000000001\nkept-out bbbbbbbb-0000-4000-8000-000000000002\n");
  writeAll(mark(), "cccccccc-0000-4000-8000-000000000003\n");
  {
    PluginRunRecord run(folder());
    EXPECT_EQ(run.entries().keptOut, (std::vector<QUuid>{b, a, c}));
    EXPECT_FALSE(QFile::exists(mark()));
    EXPECT_EQ(PluginRunRecord::parse(readAll(record())), run.entries());
    EXPECT_TRUE(run.keptOut(a) && run.keptOut(b) && run.keptOut(c));
  }
  // The next start after a clean end keeps them out still.
  PluginRunRecord next(folder());
  EXPECT_EQ(next.entries().keptOut, (std::vector<QUuid>{b, a, c}));
}

TEST_F(RecordFolder, LoadsAreOnFileWhileUnderWayAndACleanEndLeavesNoFile) {
  {
    PluginRunRecord run(folder());
    EXPECT_FALSE(QFile::exists(record()));  // nothing to keep: no file
    run.loadStarting(a);
    run.loadStarting(b);
    EXPECT_EQ(PluginRunRecord::parse(readAll(record())).loading, (std::set<QUuid>{a, b}));
    run.loadEnded(a);
    EXPECT_EQ(PluginRunRecord::parse(readAll(record())).loading, (std::set<QUuid>{b}));
  }
  EXPECT_FALSE(QFile::exists(record()));  // b was still loading, but the run ended cleanly
}

TEST_F(RecordFolder, ASlotWhosePlugInHungIsKeptOutAtOnceAndOnFile) {
  PluginRunRecord run(folder());
  run.loadStarting(a);
  run.keepOut(a);
  EXPECT_TRUE(run.keptOut(a));
  const Entries onFile = PluginRunRecord::parse(readAll(record()));
  EXPECT_TRUE(onFile.loading.empty());
  EXPECT_EQ(onFile.keptOut, std::vector<QUuid>{a});
}

TEST_F(RecordFolder, AWriteTheDiskRefusesKeepsTheRecordOnFileAndTheNextChangeWritesItAll) {
  PluginRunRecord run(folder());
  run.loadStarting(a);
  const QByteArray onFile = readAll(record());
  {
    test::FileSizeLimit fullDisk(4);
    run.loadStarting(b);
  }
  EXPECT_EQ(readAll(record()), onFile) << "the record as it was, not a part of the new one";
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"plugins.record"}) << "no temporaries";
  run.loadEnded(a);
  EXPECT_EQ(PluginRunRecord::parse(readAll(record())).loading, (std::set<QUuid>{b}));
}

TEST_F(RecordFolder, ALoadARunNeverFinishedIsKeptOutAtTheNextStart) {
  auto crashed = std::make_unique<PluginRunRecord>(folder());
  crashed->loadStarting(a);
  // The process dies here: the record as written is what the next start finds.
  const QByteArray leftBehind = readAll(record());
  crashed.reset();
  writeAll(record(), leftBehind);
  PluginRunRecord next(folder());
  EXPECT_TRUE(next.keptOut(a));
}

namespace {

PluginSlot slotOf(const char* uri, const char* name) {
  auto component = *installed(uri);
  component.name = name;
  return PluginCatalog::itemFor(component).slot;
}

// The rack as the coordinator builds it, with its record in a folder of the test's own.
struct RecordedRack : RecordFolder {
  SpeakerConfig config;
  int loads = 0;
  std::function<void(const PluginSlot&)> beforeLoad;
  std::unique_ptr<PluginRack> rack;

  void start() {
    rack = std::make_unique<PluginRack>(PluginRack::Roads{
        [this] { return std::optional(config); }, [this](const SpeakerConfig& c) { config = c; },
        [](const SpeakerConfig&) {},
        [this](const PluginSlot& slot, std::uint32_t cycleFrames) {
          ++loads;
          if (beforeLoad) beforeLoad(slot);
          return PluginInstance::load(slot, 48000, cycleFrames);
        },
        {}, folder()});
  }
  void syncAndSettle() {
    rack->syncPlugins(config);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rack->loadingPlugins()->empty(); }, 5000));
  }
};

}  // namespace

TEST_F(RecordedRack, ALoadIsOnFileBeforeThePlugInIsCreated) {
  config.settings[Speaker::L].plugins = {slotOf(kGainUri, "Ganancia")};
  const QUuid id = config.settings[Speaker::L].plugins[0].id;
  Entries seenByLoader;
  beforeLoad = [&](const PluginSlot&) { seenByLoader = PluginRunRecord::parse(readAll(record())); };
  start();
  syncAndSettle();
  EXPECT_EQ(seenByLoader.loading, std::set<QUuid>{id});
  EXPECT_EQ(rack->plugins().count(id), 1u);
  EXPECT_FALSE(QFile::exists(record()));  // the load ended: nothing on file
}

TEST_F(RecordedRack, ASlotWhosePlugInCrashedFailsAtOnceAndTheRestLoads) {
  config.settings[Speaker::L].plugins = {slotOf(kGainUri, "Choque")};
  config.settings[Speaker::R].plugins = {slotOf(kGainUri, "Ganancia")};
  const QUuid crashed = config.settings[Speaker::L].plugins[0].id;
  const QUuid other = config.settings[Speaker::R].plugins[0].id;
  writeAll(mark(), crashed.toByteArray(QUuid::WithoutBraces) + "\n");
  start();
  syncAndSettle();
  EXPECT_EQ(rack->pluginErrors()->at(crashed),
            QString::fromUtf8("No se pudo cargar Choque: el plugin se cerró inesperadamente."));
  EXPECT_FALSE(rack->plugins().count(crashed));
  EXPECT_TRUE(rack->plugins().count(other));
  EXPECT_EQ(loads, 1);

  // Every later change keeps it out; it never reaches the loader.
  syncAndSettle();
  EXPECT_TRUE(rack->pluginErrors()->count(crashed));
  EXPECT_EQ(loads, 1);

  // Replaced by a plug-in from the picker, the speaker's place loads again.
  rack->replacePlugin(crashed, PluginCatalog::itemFor(*installed(kGainUri)), Speaker::L);
  syncAndSettle();
  const QUuid replacement = config.settings[Speaker::L].plugins[0].id;
  EXPECT_TRUE(rack->plugins().count(replacement));
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(PluginRunRecord::parse(readAll(record())).keptOut, std::vector<QUuid>{crashed});
}

TEST_F(RecordedRack, WithoutAFolderTheRackKeepsNoRecord) {
  config.settings[Speaker::L].plugins = {slotOf(kGainUri, "Ganancia")};
  rack = std::make_unique<PluginRack>(PluginRack::Roads{
      [this] { return std::optional(config); }, [this](const SpeakerConfig& c) { config = c; },
      [](const SpeakerConfig&) {}, {}, {}, {}});
  syncAndSettle();
  EXPECT_EQ(rack->plugins().size(), 1u);
  EXPECT_TRUE(QDir(folder()).isEmpty());
}

namespace {

// A render cycle on a thread of its own, as the device's; it may hang. Ends with the hang let go.
struct RenderThread {
  explicit RenderThread(std::shared_ptr<PluginInstance> instance)
      : thread([instance] {
          std::vector<float> block(512, 0.0f);
          instance->process(block.data(), 512);
        }) {}
  ~RenderThread() {
    releaseHungPlugins();
    thread.join();
  }
  std::thread thread;
};

// How a case's plug-in hangs: in the load itself, or in a render of the loaded unit.
struct HangCase {
  const char* name;
  const char* uri;
  bool rendered;
};
const std::vector<HangCase> kHangCases = {
    {"in its creation", kHangLoadUri, false},
    {"in its run", kHangUri, true},
    {"in its worker's job", kHangWorkUri, true},
};

// The rack beside the hang watch, which marks in the record's folder as the application's does,
// with limits short enough for a test. Hangs left are let go, so that their threads end.
struct HangingRack : RecordedRack {
  QUuid hung, other;
  std::optional<RenderThread> render;

  void SetUp() override {
    RecordedRack::SetUp();
    using namespace std::chrono_literals;
    platform::PluginHangWatch::start(QFile::encodeName(mark()).toStdString(), {1s, 1s, 1s});
  }
  void TearDown() override {
    render.reset();
    releaseHungPlugins();
    platform::PluginHangWatch::stop();
  }
  // A first start with the case's plug-in on L ("Cuelgue") and one that works on R, until the
  // watch has named L's.
  void startUntilItHangs(const HangCase& test) {
    ASSERT_TRUE(installed(test.uri)) << "tests/lv2-crash is not on LV2_PATH";
    QFile::remove(record());
    QFile::remove(mark());
    config = SpeakerConfig{};
    config.settings[Speaker::L].plugins = {slotOf(test.uri, "Cuelgue")};
    config.settings[Speaker::R].plugins = {slotOf(kGainUri, "Ganancia")};
    hung = config.settings[Speaker::L].plugins[0].id;
    other = config.settings[Speaker::R].plugins[0].id;
    start();
    rack->syncPlugins(config);
    if (test.rendered) {
      ASSERT_TRUE(test::waitUntil([&] { return rack->plugins().count(hung) > 0; }));
      render.emplace(rack->plugins().at(hung));
    }
    ASSERT_TRUE(test::waitUntil([&] { return rack->pluginErrors()->count(hung) > 0; }));
  }
};

}  // namespace

TEST_F(HangingRack, APlugInThatHangsIsKeptOutWhileStuckAndLetInWhenItComesBack) {
  const QString stuckSentence = QString::fromUtf8("No se pudo cargar Cuelgue: el plugin dejó de responder.");
  for (const HangCase& test : kHangCases) {
    SCOPED_TRACE(test.name);
    ASSERT_NO_FATAL_FAILURE(startUntilItHangs(test));
    EXPECT_EQ(rack->pluginErrors()->at(hung), stuckSentence);
    EXPECT_FALSE(rack->loadingPlugins()->count(hung));
    EXPECT_FALSE(rack->plugins().count(hung));
    EXPECT_EQ(PluginRunRecord::parse(readAll(record())).keptOut, std::vector<QUuid>{hung});
    EXPECT_EQ(PluginRunRecord::markedSlots(readAll(mark())), std::vector<QUuid>{hung});
    // A change meanwhile keeps it out, with the same sentence.
    rack->syncPlugins(config);
    EXPECT_EQ(rack->pluginErrors()->at(hung), stuckSentence);

    // Let go, it was only slow: the slot loads again (a dropped instance anew) and nothing
    // keeps it out, in this run or the next.
    render.reset();
    releaseHungPlugins();
    ASSERT_TRUE(test::waitUntil([&] { return rack->plugins().count(hung) > 0; }));
    ASSERT_TRUE(test::waitUntil([&] { return rack->loadingPlugins()->empty(); }));
    EXPECT_FALSE(rack->pluginErrors()->count(hung));
    EXPECT_TRUE(rack->plugins().count(other));
    EXPECT_TRUE(PluginRunRecord::parse(readAll(record())).keptOut.empty());
    EXPECT_TRUE(PluginRunRecord::markedSlots(readAll(mark())).empty()) << readAll(mark()).toStdString();

    rack.reset();
    loads = 0;
    start();
    rack->syncPlugins(config);
    ASSERT_TRUE(test::waitUntil([&] { return rack->plugins().count(other) > 0; }));
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(rack->pluginErrors()->count(hung));
    // The creation case hangs in every creation: it is let go as often as it does.
    EXPECT_TRUE(test::waitUntil([&] {
      releaseHungPlugins();
      return rack->plugins().count(hung) > 0;
    }));
    rack.reset();
  }
}

TEST_F(HangingRack, APlugInStillStuckWhenTheRunEndsIsKeptOutAtTheNextStart) {
  for (const HangCase& test : kHangCases) {
    SCOPED_TRACE(test.name);
    ASSERT_NO_FATAL_FAILURE(startUntilItHangs(test));

    // The next start, the plug-in still stuck: the red slot, without the plug-in being touched.
    rack.reset();
    loads = 0;
    start();
    syncAndSettle();
    EXPECT_EQ(rack->pluginErrors()->at(hung),
              QString::fromUtf8("No se pudo cargar Cuelgue: el plugin se cerró inesperadamente."));
    EXPECT_TRUE(rack->plugins().count(other));
    EXPECT_EQ(loads, 1);
    rack.reset();
    render.reset();
    releaseHungPlugins();
  }
}

namespace {

std::optional<QByteArray> storedState(const SpeakerConfig& config, Speaker speaker) {
  const auto& list = config.settings.at(speaker).plugins;
  return list.empty() ? std::nullopt : list.front().state;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const double kStatePatienceSeconds = std::chrono::duration<double>(PluginRack::kStatePatience).count();

}  // namespace

// Taking the plug-ins' states (an export, a quit, a calibration's backup) waits at most its
// patience for a plug-in stuck in its save: the others' states are stored, the stuck one's slot
// keeps what it had, and the caller hears its name. It is not asked again while its call is out.
TEST_F(HangingRack, AStateThatDoesNotComeBackIsLeftOutAndTheOthersAreStored) {
  ASSERT_TRUE(installed(kHangSaveUri)) << "tests/lv2-crash is not on LV2_PATH";
  config.settings[Speaker::L].plugins = {slotOf(kHangSaveUri, "Cuelgue")};
  config.settings[Speaker::R].plugins = {slotOf(kGainUri, "Ganancia")};
  const QUuid stuck = config.settings[Speaker::L].plugins[0].id;
  start();
  syncAndSettle();
  ASSERT_EQ(rack->plugins().size(), 2u);

  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(rack->saveAllPluginStates(), std::vector<QString>{QStringLiteral("Cuelgue")});
  EXPECT_GE(secondsSince(started), kStatePatienceSeconds);
  EXPECT_TRUE(storedState(config, Speaker::R)) << "the working plug-in's state is stored";
  EXPECT_FALSE(storedState(config, Speaker::L)) << "the stuck one's slot keeps what it had";

  started = std::chrono::steady_clock::now();
  EXPECT_EQ(rack->saveAllPluginStates(), std::vector<QString>{QStringLiteral("Cuelgue")});
  EXPECT_LT(secondsSince(started), kStatePatienceSeconds) << "not waited for a second time";

  // Its save holds nothing the others need (the plug-in world's lock): a new slot loads.
  rack->replacePlugin(config.settings[Speaker::R].plugins[0].id, PluginCatalog::itemFor(*installed(kGainUri)),
                      Speaker::R);
  syncAndSettle();
  EXPECT_TRUE(rack->plugins().count(config.settings[Speaker::R].plugins[0].id));

  // The hang watch names it, as any plug-in stuck in a call.
  ASSERT_TRUE(test::waitUntil([&] { return rack->pluginErrors()->count(stuck) > 0; }));
  EXPECT_FALSE(rack->plugins().count(stuck));
  EXPECT_EQ(readAll(mark()), stuck.toByteArray(QUuid::WithoutBraces) + "\n");
}

// A unit whose cleanup does not come back is freed off the main thread: the next changes go on,
// new slots load, and a unit let go of after it is still freed.
TEST_F(HangingRack, AUnitStuckInItsCleanupHoldsUpNoChangeNorLaterUnits) {
  ASSERT_TRUE(installed(kHangCleanupUri)) << "tests/lv2-crash is not on LV2_PATH";
  config.settings[Speaker::L].plugins = {slotOf(kHangCleanupUri, "Cuelgue")};
  config.settings[Speaker::R].plugins = {slotOf(kWorkerUri, "Trabajador")};
  const QUuid stuck = config.settings[Speaker::L].plugins[0].id;
  start();
  syncAndSettle();
  ASSERT_EQ(rack->plugins().size(), 2u);
  const int workers = workerThreads();

  // Removed, it is let go of at once and freed at the next change, where its cleanup hangs.
  rack->removePlugin(stuck, Speaker::L);
  syncAndSettle();
  syncAndSettle();
  ASSERT_TRUE(test::waitUntil([&] { return readAll(mark()).contains(stuck.toByteArray(QUuid::WithoutBraces)); }))
      << "the hang watch names the plug-in stuck in its cleanup";

  // The changes after it go on: a new slot loads, and the worker's unit, let go of behind the
  // stuck one, is freed.
  rack->replacePlugin(config.settings[Speaker::R].plugins[0].id, PluginCatalog::itemFor(*installed(kGainUri)),
                      Speaker::R);
  syncAndSettle();
  syncAndSettle();
  EXPECT_TRUE(rack->plugins().count(config.settings[Speaker::R].plugins[0].id));
  EXPECT_TRUE(test::waitUntil([&] { return workerThreads() == workers - 1; }));
}
