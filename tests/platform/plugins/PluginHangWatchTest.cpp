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

// What the listeners heard, from the watch's thread: "stuck <label>" or "back <label>", with
// the kind of each call.
struct Heard {
  std::mutex mutex;
  std::vector<std::string> news;
  std::vector<platform::PluginCalls::Kind> kinds;
  int handle = watch::listen([this](const watch::Event& event) {
    std::lock_guard guard(mutex);
    news.push_back((event.what == watch::Event::What::stuck ? "stuck " : "back ") + event.label);
    kinds.push_back(event.kind);
  });
  ~Heard() { watch::unlisten(handle); }
  std::vector<std::string> all() {
    std::lock_guard guard(mutex);
    return news;
  }
  std::vector<platform::PluginCalls::Kind> allKinds() {
    std::lock_guard guard(mutex);
    return kinds;
  }
};

// The calls into the labelled plug-in under way now.
std::vector<platform::PluginCalls::Call> callsOf(const std::string& label) {
  auto calls = platform::PluginCalls::underWay();
  std::erase_if(calls, [&](const platform::PluginCalls::Call& call) { return call.label != label; });
  return calls;
}

// Lets the labelled plug-in's hangs go until none of its calls is under way, so that its unit
// can be released (a worker is joined) however a case ended.
struct LetGoAtTheEnd {
  std::string label;
  ~LetGoAtTheEnd() {
    test::waitFor([&] {
      releaseHungPlugins();
      return callsOf(label).empty();
    });
  }
};

// A unit of the plug-in, created and then rendered on a thread of its own, as a load and the
// device's cycle are: each step may hang. It renders `cycles` times, or cycle after cycle at the
// pace of a device for `playFor`.
class PluginThread {
 public:
  PluginThread(const char* uri, std::string label, std::chrono::milliseconds playFor = 0ms, int cycles = 1)
      : label_(std::move(label)) {
    thread_ = std::thread([this, uri, playFor, cycles] {
      try {
        unit_ = platform::AudioUnit::instantiate(codesOf(uri), 48000, kCycle, label_);
      } catch (const platform::AudioUnitError&) {
        return;
      }
      unit_->allocateRenderResources();
      const auto start = std::chrono::steady_clock::now();
      int rendered = 0;
      do {
        renderOnce(*unit_, std::vector<float>(kCycle, 0.0f));
        std::this_thread::sleep_for(10ms);  // a cycle's period, not a wait
      } while (++rendered < cycles || std::chrono::steady_clock::now() - start < playFor);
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

TEST_F(HangWatch, AStuckCallIsMarkedAndToldOnceAndWhenLetGoToldBackAndLifted) {
  struct Case {
    const char* name;
    const char* uri;
    platform::PluginCalls::Kind kind;
  };
  const std::vector<Case> cases = {
      {"hangs in its run", kHangUri, platform::PluginCalls::Kind::render},
      {"hangs in its creation", kHangLoadUri, platform::PluginCalls::Kind::control},
      {"hangs in its worker's job", kHangWorkUri, platform::PluginCalls::Kind::work},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(installed(test.uri)) << "tests/lv2-crash is not on LV2_PATH";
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
    EXPECT_EQ(heard.all(), std::vector<std::string>{"stuck " + label});
    EXPECT_EQ(readCaseMark().toStdString(), label + "\n");

    ASSERT_TRUE(releaseHungPlugins());
    plugin.join();
    EXPECT_TRUE(plugin.rendered());
    ASSERT_TRUE(test::waitFor([&] { return heard.all().size() == 2; }));
    EXPECT_EQ(heard.all(), (std::vector<std::string>{"stuck " + label, "back " + label}));
    EXPECT_EQ(heard.allKinds(), (std::vector<platform::PluginCalls::Kind>{test.kind, test.kind}));
    EXPECT_EQ(readCaseMark().toStdString(), label + "\n" + watch::kReturnedPrefix + label + "\n");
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

// The worker's jobs are calls of their own: a queue that drains past the limit, each job in
// time, is never a hang. Each job of this worker hangs until it is let go.
TEST_F(HangWatch, AWorkerWhoseJobsEachReturnInTimeIsNeverTold) {
  ASSERT_TRUE(installed(kHangWorkUri)) << "tests/lv2-crash is not on LV2_PATH";
  Heard heard;
  constexpr int kJobs = 4;  // as many as its first runs schedule: together past the limit
  const std::string label = "slot-worker";
  PluginThread plugin(kHangWorkUri, label, 0ms, kJobs);
  LetGoAtTheEnd letGo{label};
  plugin.join();
  for (int job = 0; job < kJobs; ++job) {
    SCOPED_TRACE(job);
    std::vector<platform::PluginCalls::Call> under;
    ASSERT_TRUE(test::waitFor([&] { return !(under = callsOf(label)).empty(); }));
    std::this_thread::sleep_for(kQuick.work / 3);  // the job's length, not a wait
    releaseHungPlugins();
    ASSERT_TRUE(test::waitFor([&] {
      const auto now = callsOf(label);
      return now.empty() || now[0].generation != under[0].generation || now[0].entry != under[0].entry;
    }));
  }
  EXPECT_TRUE(heard.all().empty());
  EXPECT_FALSE(QFile::exists(caseMarkPath()));
}

// LV2 lets one creation run at a time. A hung one is waited for, by the load behind it, only
// until it has taken a load's limit (the watch's); the loads after that one do not wait on it.
TEST_F(HangWatch, LoadsAfterAHungCreationDoNotWaitForIt) {
  const std::string label = "slot-hung-creation";
  PluginThread hung(kHangLoadUri, label);
  LetGoAtTheEnd letGo{label};
  ASSERT_TRUE(test::waitFor([&] { return !callsOf(label).empty(); }));
  std::vector<std::chrono::milliseconds> took;
  for (int load = 0; load < 3; ++load) {
    const auto start = std::chrono::steady_clock::now();
    auto unit = platform::AudioUnit::instantiate(codesOf(kGainUri), 48000, kCycle, "slot-" + std::to_string(load));
    EXPECT_NE(unit, nullptr);
    took.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
  }
  EXPECT_LT(took[1] + took[2], kQuick.control) << "the later loads took " << took[1].count() << " and "
                                               << took[2].count() << " ms";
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
