// A plug-in that crashes the process leaves behind the label of the unit it crashed in. The
// crashing plug-ins come from tests/lv2-crash, which only this test puts on its LV2_PATH. Each
// crash happens in a child process (a death test) that writes its mark where the parent looks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <thread>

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
constexpr std::uint32_t kCycle = 512;

// The same in the parent and in the child the death test starts (which runs the test again
// from its beginning).
QString markPath() {
  const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/trap");
  QDir().mkpath(folder);
  return folder + QStringLiteral("/") +
         QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         QStringLiteral(".mark");
}

QByteArray readMark() {
  QFile file(markPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no mark)");
}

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
    QFile::remove(markPath());
    ASSERT_TRUE(installed(kCrashUri) && installed(kCrashLaterUri)) << "tests/lv2-crash is not on LV2_PATH";
  }
};

}  // namespace

TEST_F(CrashTrap, APlugInThatCrashesLeavesTheLabelOfItsUnit) {
  struct Case {
    const char* name;
    const char* uri;
    bool ownThread;  // rendered on a thread of its own, as the device's cycle is
  };
  const std::vector<Case> cases = {
      {"at its first run", kCrashUri, false},
      {"after two seconds of audio, on a render thread", kCrashLaterUri, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QFile::remove(markPath());
    const std::string label = std::string("slot-") + test.name;
    EXPECT_DEATH(
        {
          trap::install(QFile::encodeName(markPath()).toStdString());
          if (test.ownThread)
            std::thread([&] { renderUntilItCrashes(test.uri, label); }).join();
          else
            renderUntilItCrashes(test.uri, label);
        },
        "");
    EXPECT_EQ(readMark().toStdString(), label + "\n");
  }
}

TEST_F(CrashTrap, ACrashOutsideEveryPlugInLeavesNoMark) {
  EXPECT_DEATH(
      {
        trap::install(QFile::encodeName(markPath()).toStdString());
        { trap::Inside inside("a unit that ran and returned"); }
        std::abort();
      },
      "");
  EXPECT_FALSE(QFile::exists(markPath()));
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
