// The system-audio capture's set-up and teardown, run on the capture queue "ambio.capture".
// The capture callback (captureIn) is real-time code and lives in OutputEngineRender.cpp.
//
// The set-up builds the process tap and the private aggregate device whose callback fills the
// ring; until those exist it only checks that its start is still the current one.
#include <mutex>

#include "audio/OutputEngine.h"

namespace ambio {

void OutputEngine::setupCapture(const std::string& uid, std::int64_t startGeneration) {
  teardownCapture();
  if (generation() != startGeneration) return;  // a newer start or a stop came in between
  (void)uid;
}

void OutputEngine::teardownCapture() {
  if (capProc_ && aggregateID_ != 0) {
    hw::stopDevice(aggregateID_, *capProc_);
    hw::destroyIOProc(aggregateID_, *capProc_);
  }
  capProc_.reset();
  if (aggregateID_ != 0) hw::destroyAggregateDevice(aggregateID_);
  if (tapID_ != 0) hw::destroyProcessTap(tapID_);
  aggregateID_ = 0;
  tapID_ = 0;
  std::lock_guard guard(ringLock);
  capChannels = 0;
  capPrimed = false;
}

}  // namespace ambio
