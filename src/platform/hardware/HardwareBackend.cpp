/*
 * Chooses the backend that answers the hardware calls: the one held in a mutex-guarded static
 * pointer, else the current World.
 */
#include "platform/hardware/HardwareBackend.h"

#include <mutex>

#include "platform/hardware/virtual/World.h"

namespace ambio::platform::hw {

namespace {

std::mutex& installedMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<HardwareBackend>& installed() {
  static std::shared_ptr<HardwareBackend> backend;
  return backend;
}

}  // namespace

std::shared_ptr<HardwareBackend> HardwareBackend::current() {
  {
    // The caller gets its own shared pointer, so a backend replaced by install() in the meantime
    // stays alive until that caller lets go of it.
    std::lock_guard lock(installedMutex());
    if (installed()) return installed();
  }
  return World::current();
}

Status HardwareBackend::abandonStuckCycle(ObjectID, IOProcID, double) { return kUnsupportedOperationError; }

void HardwareBackend::install(std::shared_ptr<HardwareBackend> backend) {
  std::shared_ptr<HardwareBackend> previous;
  {
    std::lock_guard lock(installedMutex());
    previous = std::exchange(installed(), std::move(backend));
  }
  // `previous` is destroyed here, outside the lock: a backend's teardown may call back in.
}

}  // namespace ambio::platform::hw
