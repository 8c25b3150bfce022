#include "platform/plugins/Lv2Worker.h"

#include <pthread.h>

#include "platform/plugins/PluginCrashTrap.h"

namespace ambio::platform::lv2 {

Worker::Worker()
    : workScratch_(std::make_unique<std::uint8_t[]>(kRingBytes)),
      responseScratch_(std::make_unique<std::uint8_t[]>(kRingBytes)) {
  schedule_ = {this, &Worker::scheduleWork};
}

Worker::~Worker() { stop(); }

void Worker::start(LV2_Handle instance, const LV2_Worker_Interface* interface, const char* crashLabel) {
  if (thread_.joinable() || !interface || !interface->work) return;
  instance_ = instance;
  interface_ = interface;
  crashLabel_ = crashLabel;
  thread_ = std::thread([this] { loop(); });
  pthread_setname_np(thread_.native_handle(), kThreadName);
}

void Worker::stop() {
  if (!thread_.joinable()) return;
  stopping_.store(true, std::memory_order_release);
  wake_.release();
  thread_.join();
}

// Called by the plug-in, normally from run() on the render thread.
LV2_Worker_Status Worker::scheduleWork(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data) {
  auto* self = static_cast<Worker*>(handle);
  if (!self->requests_.write(0, size, data)) return LV2_WORKER_ERR_NO_SPACE;
  self->wake_.release();
  return LV2_WORKER_SUCCESS;
}

// Called by the plug-in from work() on the worker thread.
LV2_Worker_Status Worker::respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
  auto* self = static_cast<Worker*>(handle);
  return self->responses_.write(0, size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

void Worker::loop() {
  for (;;) {
    wake_.acquire();
    if (stopping_.load(std::memory_order_acquire)) return;
    std::uint32_t tag = 0, size = 0;
    // Each job is a call of its own to the hang watch: a queue of jobs that each return in time
    // is never a hang, however long it takes to drain.
    while (requests_.read(tag, size, workScratch_.get(), kRingBytes)) {
      PluginCrashTrap::Inside inside(crashLabel_, PluginCalls::Kind::work);
      interface_->work(instance_, &Worker::respond, this, size, workScratch_.get());
    }
  }
}

void Worker::deliverResponses() noexcept {
  if (!interface_ || !interface_->work_response) return;
  std::uint32_t tag = 0, size = 0;
  while (responses_.read(tag, size, responseScratch_.get(), kRingBytes))
    interface_->work_response(instance_, size, responseScratch_.get());
}

void Worker::endRun() noexcept {
  if (interface_ && interface_->end_run) interface_->end_run(instance_);
}

}  // namespace ambio::platform::lv2
