// A plug-in that crashes the process leaves behind the label of the unit it crashed in. The
// crashing plug-ins come from tests/lv2-crash, which only this test puts on its LV2_PATH. Each
// crash happens in a child process (a death test) that writes its mark where the parent looks.
// The children run without the sanitizer's alternate signal stacks, as a build without the
// sanitizers does: only the trap's own stacks catch a stack overflow.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <QFile>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "CaseMark.h"
#include "RenderHelper.h"
#include "TestPlugins.h"
#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/PluginCrashTrap.h"
#include "platform/plugins/SignalStacks.h"

using namespace ambio;
using namespace ambio::testing;
namespace trap = platform::PluginCrashTrap;

namespace {

constexpr const char* kCrashUri = "https://tessaro.example/lv2/test-crash";
constexpr const char* kCrashLaterUri = "https://tessaro.example/lv2/test-crash-later";
constexpr const char* kOverflowUri = "https://tessaro.example/lv2/test-crash-overflow";
constexpr const char* kThreadCrashUri = "https://tessaro.example/lv2/test-crash-thread";
constexpr const char* kThreadCrashElsewhereUri = "https://tessaro.example/lv2/test-crash-thread-elsewhere";
constexpr const char* kThreadOverflowUri = "https://tessaro.example/lv2/test-crash-thread-overflow";
constexpr std::uint32_t kCycle = 512;

std::unique_ptr<platform::AudioUnit> readyUnit(const char* uri, const std::string& label) {
  auto unit = platform::AudioUnit::instantiate(codesOf(uri), 48000, kCycle, label);
  unit->allocateRenderResources();
  return unit;
}

// Renders cycles of silence until the plug-in crashes the process.
void renderUntilItCrashes(platform::AudioUnit& unit) {
  const std::vector<float> silence(kCycle, 0.0f);
  for (;;) renderOnce(unit, silence);
}

void renderUntilItCrashes(const char* uri, const std::string& label) { renderUntilItCrashes(*readyUnit(uri, label)); }

// A fault in this test's own code, not in any plug-in's library.
__attribute__((noinline, no_sanitize("address", "undefined"))) void faultHere() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void writeBelow(const char* start) {
  *const_cast<volatile char*>(start - 1) = 1;
}

// A thread started as the process's own pthread_create would not see it: through the next
// definition, as a plug-in that makes its threads some other way does.
void startUnseen(void* (*body)(void*)) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  pthread_t thread;
  if (create && create(&thread, nullptr, body, nullptr) == 0) ::pthread_join(thread, nullptr);
}

// Threads that wait for good, each inside a plug-in call, so each holds an alternate stack;
// returns once they all do.
void holdStacks(int threads) {
  static std::mutex mutex;
  static std::condition_variable changed;
  static int holding = 0;
  for (int i = 0; i < threads; ++i)
    std::thread([] {
      platform::PluginCrashTrap::Inside inside("a unit stuck for good");
      std::unique_lock lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [] { return false; });
    }).detach();
  std::unique_lock lock(mutex);
  changed.wait(lock, [&] { return holding == threads; });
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
      {"on a thread it started, in the C library", kThreadCrashElsewhereUri, true, true},
      {"by overflowing the stack of a thread it started", kThreadOverflowUri, true, true},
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

// Two units of one library are loaded, "slot-a" and "slot-b"; a thread outside every plug-in
// call crashes.
TEST_F(CrashTrap, ACrashOutsideEveryPlugInCallIsBlamedByWhoStartedItsThread) {
  struct Case {
    const char* name;
    std::function<void(platform::AudioUnit& a)> crash;
    QByteArray blamed;
  };
  const std::vector<Case> cases = {
      {"a thread slot-a started, in the C library", [](platform::AudioUnit& a) { renderUntilItCrashes(a); },
       "slot-a\n"},
      {"a thread started by a thread a plug-in call started",
       [](platform::AudioUnit&) {
         trap::Inside inside("slot-a");
         std::thread([] { std::thread(faultHere).join(); }).join();
       },
       "slot-a\n"},
      {"a thread of the application, in its own code", [](platform::AudioUnit&) { std::thread(faultHere).join(); }, ""},
      // Nothing tells which plug-in made it: every one loaded is kept out.
      {"a thread that did not start through pthread_create",
       [](platform::AudioUnit&) { startUnseen([](void*) -> void* { faultHere(); return nullptr; }); },
       "slot-a\nslot-b\n"},
  };
  ASSERT_TRUE(installed(kThreadCrashElsewhereUri)) << "tests/lv2-crash is not on LV2_PATH";
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QFile::remove(caseMarkPath());
    EXPECT_DEATH(
        {
          trap::install(QFile::encodeName(caseMarkPath()).toStdString());
          auto a = readyUnit(kThreadCrashElsewhereUri, "slot-a");
          auto b = readyUnit(kThreadCrashElsewhereUri, "slot-b");
          test.crash(*a);
        },
        "");
    EXPECT_EQ(readCaseMark(), test.blamed);
  }
}

// Threads stuck in plug-ins for good keep their alternate stacks, so the pool runs out; every
// stack has an inaccessible page below it.
TEST_F(CrashTrap, EveryThreadInAPlugInHasAGuardedAlternateStackThoughThePoolRunsOut) {
  struct Case {
    const char* name;
    int holders;
    std::function<void(const std::string& label)> crash;
  };
  const auto overflow = [](const std::string& label) { renderUntilItCrashes(kOverflowUri, label); };
  const auto writeBelowItsStack = [](const std::string& label) {
    trap::Inside inside(label.c_str());
    const auto stack = platform::SignalStacks::ofThisThread();
    ASSERT_NE(stack.start, nullptr);
    writeBelow(stack.start);
    std::_Exit(1);  // the write went through: no guard page, and no mark
  };
  const int pooled = platform::SignalStacks::kPooled;
  const std::vector<Case> cases = {
      {"a stack overflow, stacks left in the pool", pooled / 2, overflow},
      {"a stack overflow, the pool used up", pooled, overflow},
      {"a write below a pooled stack", pooled / 2, writeBelowItsStack},
      {"a write below a stack of its own", pooled, writeBelowItsStack},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QFile::remove(caseMarkPath());
    EXPECT_DEATH(
        {
          trap::install(QFile::encodeName(caseMarkPath()).toStdString());
          holdStacks(test.holders);
          std::thread([&] { test.crash("slot-rendered"); }).join();
        },
        "");
    EXPECT_EQ(readCaseMark("(no mark)").toStdString(), "slot-rendered\n");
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
