/*
 * Checks how a Published value reaches its listeners by two routes. A subscriber gets the current
 * value and then one queued call per set, run by the event loop of its context's thread, until its
 * token or its context is gone. The notifier and the forwarded owner signal fire at once inside
 * set and need no loop. Most tests therefore set values, confirm that nothing has arrived, turn
 * the loop and compare the full list received.
 */
#include "platform/observe/Published.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace ambio::platform {
namespace {

// A value type as a store publishes it.
struct Config {
  std::string deviceUID;
  double masterDb = 0;
  // The tests compare whole lists of received values, which needs equality on the element type.
  friend bool operator==(const Config&, const Config&) = default;
};
using OptionalConfig = std::optional<Config>;

// Runs what is queued for the calling thread; subscribers whose context lives on another thread
// are not served by it.
void turnLoop() { QCoreApplication::processEvents(); }

TEST(Published, CurrentValueArrivesOnlyAfterTheLoopTurns) {
  Published<OptionalConfig> config(Config{"A", -3});
  QObject coordinator;
  std::vector<OptionalConfig> seen;
  // The token is declared after the list its callback writes to, so it is destroyed first and the
  // callback cannot outlive the list.
  auto token = subscribe(config, &coordinator, [&](const OptionalConfig& c) { seen.push_back(c); });
  EXPECT_TRUE(seen.empty()) << "never delivered inside subscribe";
  turnLoop();
  EXPECT_EQ(seen, (std::vector<OptionalConfig>{Config{"A", -3}}));
}

TEST(Published, EverySetArrivesQueuedInOrderUnmerged) {
  Published<OptionalConfig> config;
  QObject coordinator;
  std::vector<OptionalConfig> seen;
  // The value is still empty here, which is why the expected list starts with nullopt: one call
  // for the subscription and four for the sets.
  auto token = config.subscribe(&coordinator, [&](const OptionalConfig& c) { seen.push_back(c); });
  const Config a{"A", -1}, b{"A", -1.5};
  config.set(a);
  config.set(a);  // equal values are delivered too
  config.set(b);
  config.set(std::nullopt);
  EXPECT_TRUE(seen.empty()) << "sets never deliver inline";
  turnLoop();
  // Each call carries the value of its own set, not the latest one.
  EXPECT_EQ(seen, (std::vector<OptionalConfig>{std::nullopt, a, a, b, std::nullopt}));
}

TEST(Published, SetIfChangedSkipsEqualValues) {
  Published<int> count(1);
  QObject context;
  std::vector<int> seen;
  auto token = count.subscribe(&context, [&](int v) { seen.push_back(v); });
  // The result tells whether a set took place. The refused set queues nothing, so 1 is received
  // once, as the starting value.
  EXPECT_FALSE(count.setIfChanged(1));
  EXPECT_TRUE(count.setIfChanged(2));
  turnLoop();
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Published, NothingArrivesOnceTheTokenIsGone) {
  Published<int> volume(0);
  QObject context;
  std::vector<int> seen;
  auto token = volume.subscribe(&context, [&](int v) { seen.push_back(v); });
  // Two calls, for 0 and for 1, are now waiting. The cancel must drop both as well as stop the
  // later 2.
  volume.set(1);
  token.cancel();  // values already queued are dropped too
  volume.set(2);
  turnLoop();
  EXPECT_TRUE(seen.empty());

  {
    // The turn inside the block delivers the current 2. Leaving the block ends the subscription
    // just as cancel does, so 3 is not heard.
    auto scoped = volume.subscribe(&context, [&](int v) { seen.push_back(v); });
    turnLoop();
  }
  volume.set(3);
  turnLoop();
  EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(Published, NothingArrivesOnceTheContextIsDestroyed) {
  Published<int> volume(0);
  std::vector<int> seen;
  auto context = std::make_unique<QObject>();
  // The token outlives the context here, so its own destruction must also cope with a context that
  // no longer exists.
  auto token = volume.subscribe(context.get(), [&](int v) { seen.push_back(v); });
  volume.set(1);
  context.reset();  // queued values are dropped with the context
  volume.set(2);
  turnLoop();
  EXPECT_TRUE(seen.empty());
}

TEST(Published, SubscribersAreIndependent) {
  Published<int> volume(0);
  QObject context;
  std::vector<int> first, second;
  auto a = volume.subscribe(&context, [&](int v) { first.push_back(v); });
  auto b = volume.subscribe(&context, [&](int v) { second.push_back(v); });
  volume.set(1);
  // Drops the 0 and 1 still queued for the first subscriber, while the second keeps its own queued
  // calls and receives 0, 1 and 2.
  a.cancel();
  volume.set(2);
  turnLoop();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, (std::vector<int>{0, 1, 2}));
}

TEST(Published, ASetFromACallbackIsDeliveredInALaterTurn) {
  Published<int> level(0);
  QObject context;
  std::vector<int> seen;
  auto token = level.subscribe(&context, [&](int v) {
    seen.push_back(v);
    // Each call sets the next value until 3: 0 sets 1, 1 sets 2, 2 sets 3, and 3 sets nothing, so
    // the chain ends.
    if (v < 3) level.set(v + 1);
  });
  turnLoop();
  EXPECT_EQ(seen.front(), 0);
  for (int i = 0; i < 5; ++i) turnLoop();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Published, NotifierSignalsEverySetAtOnce) {
  Published<int> muted(0);
  QSignalSpy spy(muted.notifier(), &PublishedNotifier::changed);
  // Sets the value it already has, and still counts: the spy must read 2 without a turn of the
  // loop.
  muted.set(0);
  muted.set(1);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(muted.value(), 1);
}

class Owner : public QObject {
  Q_OBJECT
 public:
  // The member is declared below the constructor but is initialised before this body runs, so it
  // can be connected here.
  Owner() { volume.forwardChanges(this, &Owner::volumeChanged); }
  Published<double> volume{0.0};
 signals:
  void volumeChanged();
};

TEST(Published, ChangesReachTheOwnersSignal) {
  Owner owner;
  QSignalSpy spy(&owner, &Owner::volumeChanged);
  owner.volume.set(-3);
  owner.volume.set(-3);
  EXPECT_EQ(spy.count(), 2);
}

TEST(Published, CallsRunOnTheContextsThread) {
  QThread worker;
  worker.start();
  QObject context;
  // The context has no parent, as Qt does not move an object that has one to another thread.
  context.moveToThread(&worker);
  Published<int> volume(0);
  std::atomic<int> calls{0};
  std::atomic<bool> onWorker{true};
  auto token = volume.subscribe(&context, [&](int) {
    onWorker = onWorker && QThread::currentThread() == &worker;
    ++calls;
  });
  volume.set(1);
  // The worker turns its own loop, so this thread only waits, giving up after about two seconds.
  // Two calls are due: the starting 0 and the set to 1.
  for (int i = 0; i < 2000 && calls < 2; ++i) QThread::msleep(1);
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(onWorker.load());
  token.cancel();
  worker.quit();
  // The thread must have finished before its QThread is destroyed at the end of the test;
  // destroying a running one aborts the program.
  worker.wait();
}

}  // namespace
}  // namespace ambio::platform

#include "PublishedTest.moc"
