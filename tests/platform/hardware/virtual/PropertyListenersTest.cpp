// Changes posted from another thread while listeners' contexts come and go on the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/hardware/PropertyListeners.h"

namespace ambio::platform::hw {
namespace {

const PropertyAddress kDevices{kPropDevices, kScopeGlobal, kElementMain};

// A backend's own thread keeps announcing a change while views open and close on the main
// thread: a change must never be delivered to a context that is being destroyed or is gone.
// (The sanitizer build catches a delivery to a destroyed context.)
TEST(PropertyListeners, ChangesPostedFromAnotherThreadNeverReachADestroyedContext) {
  PropertyListeners listeners;
  std::atomic<bool> done{false};
  std::thread backend([&] {
    while (!done.load()) listeners.post({{kSystemObject, kDevices}});
  });
  int delivered = 0;
  for (int i = 0; i < 2000; ++i) {
    auto context = std::make_unique<QObject>();
    bool alive = true;
    const ListenerToken token = listeners.add(kSystemObject, kDevices, context.get(), [&] {
      EXPECT_TRUE(alive);
      ++delivered;
    });
    QCoreApplication::processEvents();
    if (i % 2) listeners.remove(token);  // half are removed first, half only die with their context
    alive = false;
    context.reset();
    QCoreApplication::processEvents();
  }
  done = true;
  backend.join();
  QCoreApplication::processEvents();

  // A context that lives hears the change.
  QObject context;
  delivered = 0;
  listeners.add(kSystemObject, kDevices, &context, [&] { ++delivered; });
  listeners.post({{kSystemObject, kDevices}});
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 1);
}

TEST(PropertyListeners, ARemovedListenerIsNotCalled) {
  PropertyListeners listeners;
  QObject context;
  int calls = 0;
  const ListenerToken token = listeners.add(kSystemObject, kDevices, &context, [&] { ++calls; });
  EXPECT_TRUE(listeners.remove(token));
  EXPECT_FALSE(listeners.remove(token));
  listeners.post({{kSystemObject, kDevices}});
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace ambio::platform::hw
