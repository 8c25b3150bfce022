#pragma once
// The LV2 worker of one plug-in instance. The plug-in schedules work from its run() on the
// render thread; a thread of the worker's own does it; what the work responds reaches the
// plug-in at the start of its next run, and end_run follows every run. Scheduling and delivery
// take no lock, allocate nothing and never wait for the work.
//
// The schedule feature exists before the instance does (it is handed over at instantiation),
// so the worker is made first and started with the instance's worker interface afterwards;
// work scheduled in between waits for the start.
#include <lv2/worker/worker.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>

#include "platform/plugins/MessageRing.h"

namespace ambio::platform::lv2 {

class Worker {
 public:
  // Bytes of requests (and of responses) that may wait at once.
  static constexpr std::size_t kRingBytes = 1 << 16;
  // The name of the worker's thread, as process lists show it.
  static constexpr const char* kThreadName = "lv2-worker";

  Worker();
  // Stops the thread; call before the instance is freed (the destructor does it too).
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // The feature data handed to the plug-in.
  LV2_Worker_Schedule* schedule() { return &schedule_; }

  // Starts the thread for this instance; an interface of none leaves the worker idle.
  // crashLabel (kept by the caller while the worker runs) names the plug-in to PluginCrashTrap
  // while its work runs.
  void start(LV2_Handle instance, const LV2_Worker_Interface* interface, const char* crashLabel = nullptr);
  void stop();

  // Real-time: before run(), hands the waiting responses to the plug-in; after it, end_run.
  void deliverResponses() noexcept;
  void endRun() noexcept;

 private:
  static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data);
  static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data);
  void loop();

  LV2_Worker_Schedule schedule_{};
  LV2_Handle instance_ = nullptr;
  const LV2_Worker_Interface* interface_ = nullptr;
  const char* crashLabel_ = nullptr;
  MessageRing requests_{kRingBytes};   // render thread → worker thread
  MessageRing responses_{kRingBytes};  // worker thread → render thread
  std::unique_ptr<std::uint8_t[]> workScratch_, responseScratch_;
  std::counting_semaphore<> wake_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace ambio::platform::lv2
