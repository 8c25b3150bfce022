// A plug-in that crashes the process leaves behind the label of the unit it crashed in. The
// crashing plug-ins come from tests/lv2-crash, which only this test puts on its LV2_PATH. Each
// crash happens in a child process (a death test) that writes its mark where the parent looks.
// The children run without the sanitizer's alternate signal stacks, as a build without the
// sanitizers does: only the trap's own stacks catch a stack overflow.
#include <gtest/gtest.h>

#include <QFile>
#include <thread>

#include "CaseMark.h"
#include "RenderHelper.h"
#include "TestPlugins.h"
#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/PluginCrashTrap.h"

using namespace ambio;
using namespace ambio::testing;
namespace trap = platform::PluginCrashTrap;

namespace {

constexpr const char* kCrashUri = "https://tessaro.example/lv2/test-crash";
constexpr const char* kCrashLaterUri = "https://tessaro.example/lv2/test-crash-later";
constexpr const char* kOverflowUri = "https://tessaro.example/lv2/test-crash-overflow";
constexpr const char* kThreadCrashUri = "https://tessaro.example/lv2/test-crash-thread";
constexpr const char* kThreadCrashElsewhereUri = "https://tessaro.example/lv2/test-crash-thread-elsewhere";
constexpr std::uint32_t kCycle = 512;

// Renders cycles of silence until the plug-in crashes the process.
void renderUntilItCrashes(const char* uri, const std::string& label) {
  auto unit = platform::AudioUnit::instantiate(codesOf(uri), 48000, kCycle, label);
  unit->allocateRenderResources();
  const std::vector<float> silence(kCycle, 0.0f);
  for (;;) renderOnce(*unit, silence);
}

class CrashTrap : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QFile::remove(caseMarkPath());
    ASSERT_TRUE(installed(kCrashUri) && installed(kCrashLaterUri)) << "tests/lv2-crash is not on LV2_PATH";
    // A threadsafe death test starts the child with this process's environment.
    qputenv("ASAN_OPTIONS", sanitizerOptions_ + ":use_sigaltstack=0");
  }
  void TearDown() override { qputenv("ASAN_OPTIONS", sanitizerOptions_); }

 private:
  const QByteArray sanitizerOptions_ = qgetenv("ASAN_OPTIONS");
};

}  // namespace

TEST_F(CrashTrap, APlugInThatCrashesLeavesTheLabelOfItsUnit) {
  struct Case {
    const char* name;
    const char* uri;
    bool ownThread;  // rendered on a thread of its own, as the device's cycle is
    bool blamed;
  };
  const std::vector<Case> cases = {
      {"at its first run", kCrashUri, false, true},
      {"after two seconds of audio, on a render thread", kCrashLaterUri, true, true},
      {"by overflowing its stack, on a render thread", kOverflowUri, true, true},
      {"on a thread it started, in its own code", kThreadCrashUri, true, true},
      // The fault is in the C library: nothing shows which plug-in's thread it was.
      {"on a thread it started, in the C library", kThreadCrashElsewhereUri, true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(installed(test.uri)) << "tests/lv2-crash is not on LV2_PATH";
    QFile::remove(caseMarkPath());
    const std::string label = std::string("slot-") + test.name;
    EXPECT_DEATH(
        {
          trap::install(QFile::encodeName(caseMarkPath()).toStdString());
          if (test.ownThread)
            std::thread([&] { renderUntilItCrashes(test.uri, label); }).join();
          else
            renderUntilItCrashes(test.uri, label);
        },
        "");
    if (test.blamed)
      EXPECT_EQ(readCaseMark("(no mark)").toStdString(), label + "\n");
    else
      EXPECT_FALSE(QFile::exists(caseMarkPath())) << readCaseMark("(no mark)").toStdString();
  }
}

TEST_F(CrashTrap, ACrashOutsideEveryPlugInLeavesNoMark) {
  EXPECT_DEATH(
      {
        trap::install(QFile::encodeName(caseMarkPath()).toStdString());
        { trap::Inside inside("a unit that ran and returned"); }
        std::abort();
      },
      "");
  EXPECT_FALSE(QFile::exists(caseMarkPath()));
}

TEST_F(CrashTrap, ScopesNestAndEachThreadHasItsOwn) {
  EXPECT_EQ(trap::current(), nullptr);
  {
    trap::Inside outer("outer");
    {
      trap::Inside inner("inner");
      EXPECT_STREQ(trap::current(), "inner");
      const char* elsewhere = "unset";
      std::thread([&] { elsewhere = trap::current(); }).join();
      EXPECT_EQ(elsewhere, nullptr);
    }
    EXPECT_STREQ(trap::current(), "outer");
  }
  EXPECT_EQ(trap::current(), nullptr);
}
