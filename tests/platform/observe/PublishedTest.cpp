#include "platform/observe/Published.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

namespace ambio::platform {
namespace {

TEST(Published, CurrentValueArrivesOnlyAfterTheLoopTurns) {
  Published<int> volume(3);
  QObject context;
  std::vector<int> seen;
  auto token = volume.subscribe(&context, [&](int v) { seen.push_back(v); });
  EXPECT_TRUE(seen.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(seen, std::vector<int>{3});
}

}  // namespace
}  // namespace ambio::platform
