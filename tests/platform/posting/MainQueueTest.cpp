/*
 * Checks that work given to postToMain waits for the event loop, keeps its order, is dropped with
 * its context and runs on the context's thread; processEvents() turns the loop by hand.
 */
#include "platform/dispatch/MainQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace ambio::platform {
namespace {

TEST(PostToMain, RunsLaterInPostingOrder) {
  QObject context;
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) postToMain(&context, [&ran, i] { ran.push_back(i); });
  // The form without a context must share the same order.
  postToMain([&ran] { ran.push_back(5); });
  EXPECT_TRUE(ran.empty()) << "never inline";
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(PostToMain, DroppedWhenTheContextGoesFirst) {
  bool ran = false;
  auto context = std::make_unique<QObject>();
  postToMain(context.get(), [&] { ran = true; });
  context.reset();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(PostToMain, WorkPostedFromAnotherThreadRunsOnTheContextsThread) {
  QObject context;
  QThread* ranOn = nullptr;
  std::thread poster([&] { postToMain(&context, [&] { ranOn = QThread::currentThread(); }); });
  // Joining first guarantees that the work is queued before the loop is turned.
  poster.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(ranOn, QThread::currentThread());
}

}  // namespace
}  // namespace ambio::platform
