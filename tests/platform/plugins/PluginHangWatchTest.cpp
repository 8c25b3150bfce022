// A call into a plug-in that does not come back is noticed off the thread that made it: the
// watch writes the plug-in's label to the mark and tells its listeners, once; once the
// application is quitting, a stuck call ends the process instead of being waited on. The hanging
// plug-ins come from tests/lv2-crash; the hangs in this process are let go at the end of each
// case, those in a child process (a death test) end with it.
#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <mutex>
#include <thread>

#include "HangingPlugins.h"
#include "CaseMark.h"
#include "RenderHelper.h"
#include "TestPlugins.h"
#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/PluginCalls.h"
#include "platform/plugins/PluginHangWatch.h"
#include "support/Wait.h"

using namespace ambio;
using namespace ambio::testing;
namespace watch = platform::PluginHangWatch;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kCycle = 512;
// Short enough for a test, long enough that no call of a working plug-in comes near it.
constexpr watch::Limits kQuick{1s, 1s, 1s};

// What the listeners heard, from the watch's thread.
struct Heard {
  std::mutex mutex;
  std::vector<std::string> labels;
  int handle = watch::listen([this](const std::string& label) {
    std::lock_guard guard(mutex);
    labels.push_back(label);
  });
  ~Heard() { watch::unlisten(handle); }
  std::vector<std::string> all() {
    std::lock_guard guard(mutex);
    return labels;
  }
};

// A unit of the plug-in, created and then rendered on a thread of its own, as a load and the
// device's cycle are: each step may hang. It renders once, or cycle after cycle at the pace of
// a device for `playFor`.
class PluginThread {
 public:
  PluginThread(const char* uri, std::string label, std::chrono::milliseconds playFor = 0ms)
      : label_(std::move(label)) {
    thread_ = std::thread([this, uri, playFor] {
      try {
        unit_ = platform::AudioUnit::instantiate(codesOf(uri), 48000, kCycle, label_);
      } catch (const platform::AudioUnitError&) {
        return;
      }
      unit_->allocateRenderResources();
      const auto start = std::chrono::steady_clock::now();
      do {
        renderOnce(*unit_, std::vector<float>(kCycle, 0.0f));
        std::this_thread::sleep_for(10ms);  // a cycle's period, not a wait
      } while (std::chrono::steady_clock::now() - start < playFor);
      rendered_ = true;
    });
  }
  ~PluginThread() {
    if (thread_.joinable()) thread_.join();
  }
  bool rendered() const { return rendered_; }
  void join() { thread_.join(); }

 private:
  std::string label_;
  std::unique_ptr<platform::AudioUnit> unit_;
  std::atomic<bool> rendered_{false};
  std::thread thread_;
};

class HangWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QFile::remove(caseMarkPath());
    ASSERT_TRUE(installed(kHangUri) && installed(kHangLoadUri)) << "tests/lv2-crash is not on LV2_PATH";
    watch::start(QFile::encodeName(caseMarkPath()).toStdString(), kQuick);
  }
  void TearDown() override { watch::stop(); }
};

}  // namespace

TEST_F(HangWatch, AStuckRenderOrCreationIsMarkedAndToldOnceAndComesBackWhenLetGo) {
  struct Case {
    const char* name;
    const char* uri;
  };
  const std::vector<Case> cases = {
      {"hangs in its run", kHangUri},
      {"hangs in its creation", kHangLoadUri},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QFile::remove(caseMarkPath());
    Heard heard;
    const std::string label = std::string("slot-") + test.name;
    PluginThread plugin(test.uri, label);
    ASSERT_TRUE(test::waitFor([&] { return !heard.all().empty(); }));
    EXPECT_EQ(readCaseMark().toStdString(), label + "\n");
    // Looked at five times more (a look every 100 ms) while it stays stuck: still told and
    // marked once.
    const auto told = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::waitFor([&] { return std::chrono::steady_clock::now() - told > 500ms; }));
    EXPECT_EQ(heard.all(), std::vector<std::string>{label});
    EXPECT_EQ(readCaseMark().toStdString(), label + "\n");

    ASSERT_TRUE(releaseHungPlugins());
    plugin.join();
    EXPECT_TRUE(plugin.rendered());
    EXPECT_TRUE(platform::PluginCalls::underWay().empty());
  }
}

// Each call is timed on its own: cycles that play on past the limit, each of them short, are
// never a hang.
TEST_F(HangWatch, AWorkingPlugInThatPlaysPastTheLimitIsNeverTold) {
  Heard heard;
  PluginThread plugin(kGainUri, "slot-working", 3 * kQuick.render);
  plugin.join();
  EXPECT_TRUE(plugin.rendered());
  EXPECT_TRUE(heard.all().empty());
  EXPECT_FALSE(QFile::exists(caseMarkPath()));
  EXPECT_TRUE(platform::PluginCalls::underWay().empty());
}

TEST_F(HangWatch, OnceQuittingAStuckCallEndsTheProcessAfterItsMark) {
  struct Case {
    const char* name;
    void (*quit)();
  };
  const std::vector<Case> cases = {
      {"the main thread has written its record", [] { watch::quitting(); }},
      // The main thread never gets to quitting(): the signal's request ends it after the grace.
      {"a signal asked, the main thread is stuck", [] { watch::quitRequested(); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    QFile::remove(caseMarkPath());
    EXPECT_EXIT(
        {
          watch::start(QFile::encodeName(caseMarkPath()).toStdString(), kQuick);
          PluginThread plugin(kHangUri, "slot-stuck");
          test.quit();
          std::this_thread::sleep_for(std::chrono::hours(1));  // the main thread, stuck as well
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readCaseMark().toStdString(), "slot-stuck\n");
  }
}

TEST_F(HangWatch, QuittingWithoutAStuckCallLeavesTheExitToTheApplication) {
  EXPECT_EXIT(
      {
        watch::start(QFile::encodeName(caseMarkPath()).toStdString(), kQuick);
        watch::quitting();
        PluginThread(kGainUri, "slot-working", 3 * kQuick.render).join();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}
