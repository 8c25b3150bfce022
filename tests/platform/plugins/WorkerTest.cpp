#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "RenderHelper.h"
#include "TestPlugins.h"
#include "WorkerThreads.h"
#include "support/Wait.h"
#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/Lv2Host.h"
#include "platform/plugins/Lv2Worker.h"
#include "platform/plugins/MessageRing.h"

using namespace ambio::platform;
using namespace ambio::testing;

namespace {

std::unique_ptr<AudioUnit> preparedWorker(std::uint32_t cycleFrames = 512) {
  auto unit = AudioUnit::instantiate(codesOf(kWorkerUri), 48000, cycleFrames);
  EXPECT_TRUE(unit->setInputFormat({48000, 1}));
  EXPECT_TRUE(unit->setOutputFormat({48000, 1}));
  unit->allocateRenderResources();
  return unit;
}

}  // namespace

TEST(Lv2Worker, APluginThatNeedsTheWorkerIsListedAndAnswersThroughIt) {
  ASSERT_TRUE(installed(kWorkerUri));
  auto unit = preparedWorker();
  const std::vector<float> input(64, 0.5f);
  EXPECT_FLOAT_EQ(renderOnce(*unit, input).left[10], 0.5f);  // gain 1 until the worker answers

  ASSERT_TRUE(unit->setParameter("target", 3.0f));
  EXPECT_FLOAT_EQ(renderOnce(*unit, input).left[10], 0.5f);  // the cycle that schedules stays as it was
  // The answer arrives at the start of a later cycle, whenever the worker thread is done.
  float heard = 0;
  for (int cycle = 0; cycle < 2000 && heard != 1.5f; ++cycle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    heard = renderOnce(*unit, input).left[10];
  }
  EXPECT_FLOAT_EQ(heard, 1.5f);
  EXPECT_EQ(unit->output("gain"), 3.0f);
  EXPECT_EQ(unit->output("off_thread"), 1.0f);  // the work never ran on the render thread
  EXPECT_GE(*unit->output("end_runs"), 2.0f);    // end_run follows every run
  EXPECT_FALSE(unit->output("target"));          // an input is no output
}

// Each unit schedules new work in each of its last cycles and is released straight after: the
// release ends its worker's thread, and no work runs on the freed instance (which the sanitizer
// build would report).
TEST(Lv2Worker, ReleasingAUnitWithWorkInFlightStopsCleanly) {
  ASSERT_EQ(workerThreads(), 0);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    auto unit = preparedWorker();
    EXPECT_EQ(workerThreads(), 1);
    for (int cycle = 0; cycle < 8; ++cycle) {
      ASSERT_TRUE(unit->setParameter("target", 2.0f + float(cycle)));  // never the gain in use: work every cycle
      renderOnce(*unit, std::vector<float>(32, 1.0f));
    }
    unit.reset();
    // A joined thread leaves the process's list a moment after the join returns.
    EXPECT_TRUE(ambio::test::waitFor([] { return workerThreads() == 0; }));
  }
}

TEST(Lv2Events, AtomEventsReachThePluginAndWhatItWritesComesBack) {
  auto unit = preparedWorker();
  const auto control = unit->portIndex("control"), notify = unit->portIndex("notify");
  ASSERT_TRUE(control && notify);
  struct {
    LV2_Atom atom;
    std::int32_t body;
  } message{{sizeof(std::int32_t), 77}, 1234};
  EXPECT_FALSE(unit->sendEvent(*unit->portIndex("target"), sizeof message, &message));  // no atom input
  ASSERT_TRUE(unit->sendEvent(*control, sizeof message, &message));
  renderOnce(*unit, std::vector<float>(16, 0.0f));
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> echoed;
  unit->takeEvents([&](std::uint32_t port, std::uint32_t size, const void* atom) {
    const auto* bytes = static_cast<const std::uint8_t*>(atom);
    echoed.emplace_back(port, std::vector<std::uint8_t>(bytes, bytes + size));
  });
  ASSERT_EQ(echoed.size(), 1u);
  EXPECT_EQ(echoed[0].first, *notify);
  EXPECT_EQ(std::memcmp(echoed[0].second.data(), &message, sizeof message), 0);
  // Read once: the next cycle without input echoes nothing.
  renderOnce(*unit, std::vector<float>(16, 0.0f));
  int more = 0;
  unit->takeEvents([&](std::uint32_t, std::uint32_t, const void*) { ++more; });
  EXPECT_EQ(more, 0);
}

TEST(Lv2Events, AFileParameterIsCopiedIntoThePluginsFolderAndReadThroughTheWorker) {
  auto unit = preparedWorker();
  const auto parameters = unit->fileParameters();
  ASSERT_EQ(parameters.size(), 1u);
  EXPECT_EQ(parameters[0].uri, "https://tessaro.example/lv2/test-worker#level-file");
  EXPECT_EQ(parameters[0].label, "Level file");

  QTemporaryDir dir;
  const QString file = dir.filePath("nivel.txt");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("2.5\n");
  }
  EXPECT_FALSE(unit->setFileParameter(parameters[0].uri, dir.filePath("missing.txt").toStdString()));
  ASSERT_TRUE(unit->setFileParameter(parameters[0].uri, file.toStdString()));
  const QString copy = QDir(QString::fromStdString(lv2::pluginFilesFolder(codesOf(kWorkerUri)))).filePath("nivel.txt");
  EXPECT_TRUE(QFile::exists(copy));
  QFile::remove(file);  // the plug-in reads its own copy

  const std::vector<float> input(32, 1.0f);
  float heard = 0;
  for (int cycle = 0; cycle < 2000 && heard != 2.5f; ++cycle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    heard = renderOnce(*unit, input).left[3];
  }
  EXPECT_FLOAT_EQ(heard, 2.5f);
  EXPECT_TRUE(AudioUnit::instantiate(codesOf(kGainUri), 48000)->fileParameters().empty());
}

TEST(Lv2Options, TheDeviceCycleIsAnnouncedAsTheNominalBlockLength) {
  for (std::uint32_t cycle : {64u, 256u, 1024u}) {
    auto unit = preparedWorker(cycle);
    renderOnce(*unit, std::vector<float>(16, 0.0f));
    EXPECT_EQ(unit->output("nominal"), float(cycle));
    EXPECT_EQ(unit->output("maximum"), 4096.0f);
  }
  auto unit = AudioUnit::instantiate(codesOf(kWorkerUri), 48000);
  unit->allocateRenderResources();
  renderOnce(*unit, std::vector<float>(16, 0.0f));
  EXPECT_EQ(unit->output("nominal"), 512.0f);  // no cycle given
}

TEST(MessageRing, KeepsMessagesWholeAndInOrderAcrossTheWrap) {
  lv2::MessageRing ring(64);
  char out[64];
  std::uint32_t tag = 0, size = 0;
  for (int round = 0; round < 10; ++round) {
    const std::string a = "abc" + std::to_string(round), b = "a longer message " + std::to_string(round);
    ASSERT_TRUE(ring.write(1, a.size(), a.data()));
    ASSERT_TRUE(ring.write(2, b.size(), b.data()));
    EXPECT_FALSE(ring.write(3, 40, out));  // would not fit: refused whole
    ASSERT_TRUE(ring.read(tag, size, out, sizeof out));
    EXPECT_EQ(tag, 1u);
    EXPECT_EQ(std::string(out, size), a);
    ASSERT_TRUE(ring.read(tag, size, out, sizeof out));
    EXPECT_EQ(std::string(out, size), b);
    EXPECT_FALSE(ring.read(tag, size, out, sizeof out));
  }
  ASSERT_TRUE(ring.write(4, 20, out));
  ASSERT_TRUE(ring.read(tag, size, out, 8));  // no room: skipped, reported empty
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(ring.empty());
}
