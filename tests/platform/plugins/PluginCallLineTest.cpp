// Calls into plug-ins made for the main thread run one at a time on the line's own thread; one
// that does not come back is left behind after the line's patience and holds up neither its
// caller nor the calls after it, even once it comes back late. The stuck call here waits on a
// latch the test opens, so every thread ends.
#include "platform/plugins/PluginCallLine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/Wait.h"

using namespace ambio;
using namespace std::chrono_literals;
using platform::PluginCallLine;

namespace {

constexpr auto kPatience = 300ms;

// A call that does not come back until the test lets it go. It must outlive the call: a test
// settles the line before the latch goes.
class Latch {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool entered() {
    std::lock_guard lock(mutex_);
    return entered_;
  }
  ~Latch() { open(); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false, open_ = false;
};

// What the calls did, from whichever thread made them.
struct Log {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  std::function<void()> note(std::string name) {
    return [this, name] {
      std::lock_guard lock(mutex);
      calls.push_back(name);
      threads.push_back(std::this_thread::get_id());
    };
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

TEST(PluginCallLine, RunsTheCallsInTheirOrderOffTheCallersThread) {
  PluginCallLine line("test-line", kPatience);
  Log log;
  EXPECT_EQ(line.run({log.note("a"), log.note("b"), log.note("c")}), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(log.all(), (std::vector<std::string>{"a", "b", "c"}));
  for (const auto& thread : log.threads) EXPECT_NE(thread, std::this_thread::get_id());
  line.post(log.note("d"));
  EXPECT_TRUE(line.settle(std::chrono::steady_clock::now() + 10s));
  EXPECT_EQ(log.all().back(), "d");
}

TEST(PluginCallLine, ACallThatDoesNotComeBackIsLeftAndTheOthersGoOn) {
  struct Case {
    const char* name;
    bool waited;  // the caller waits (run), or posts and nobody waits
  };
  for (const Case test : {Case{"run", true}, Case{"posted", false}}) {
    SCOPED_TRACE(test.name);
    PluginCallLine line("test-line", kPatience);
    Latch stuck;
    Log log;
    const auto start = std::chrono::steady_clock::now();
    if (test.waited) {
      EXPECT_EQ(line.run({[&stuck] { stuck.wait(); }, log.note("after")}), (std::vector<bool>{false, true}));
    } else {
      line.post([&stuck] { stuck.wait(); });
      line.post(log.note("after"));
      ASSERT_TRUE(test::waitFor([&] { return !log.all().empty(); })) << "nobody waits: the line moves on by itself";
    }
    EXPECT_GE(seconds(std::chrono::steady_clock::now() - start), seconds(kPatience)) << "waited for its patience";
    EXPECT_TRUE(stuck.entered());
    EXPECT_EQ(log.all(), std::vector<std::string>{"after"});

    // Still stuck: the next calls go on at once; let go, it ends without touching the line.
    EXPECT_EQ(line.run({log.note("next")}), std::vector<bool>{true});
    stuck.open();
    EXPECT_EQ(line.run({log.note("last")}), std::vector<bool>{true});
    EXPECT_EQ(log.all(), (std::vector<std::string>{"after", "next", "last"}));
    // The latch outlives the call it held.
    EXPECT_TRUE(line.settle(std::chrono::steady_clock::now() + 10s)) << "the call left behind came back";
  }
}

// Settling (the process's end) waits for every call to come back, one left behind included, so
// that a call merely slow is never torn down under; it gives up at its deadline on one stuck.
TEST(PluginCallLine, SettlingWaitsForACallLeftBehindUntilItsDeadline) {
  PluginCallLine line("test-line", kPatience);
  Latch stuck;
  Log log;
  line.post([&stuck] { stuck.wait(); });
  line.post(log.note("after"));
  EXPECT_FALSE(line.settle(std::chrono::steady_clock::now() + 2 * kPatience));
  EXPECT_EQ(log.all(), std::vector<std::string>{"after"}) << "the line moved on meanwhile";
  stuck.open();
  EXPECT_TRUE(line.settle(std::chrono::steady_clock::now() + 10s));
}
