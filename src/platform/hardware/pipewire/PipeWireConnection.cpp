/*
 * Keeps a client connected to the server on a thread loop and turns core and registry events into
 * handler calls. create() builds the loop, context and loop sources; start() runs the thread and
 * connects. connectCore() and dropCore() make and undo the core with its registry, at the start
 * and again at a reconnection. Registry events mark the state unsettled, and settle() clears that
 * mark and calls the settled handler once for the batch. sync() waits on doneSeq_ and broken_,
 * which loop-thread callbacks change before they signal.
 */
#include "platform/hardware/pipewire/PipeWireConnection.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace ambio::platform::hw::pipewire {

namespace {

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

// Built member by member: the event tables grow with PipeWire's versions.
pw_core_events coreEvents(void (*info)(void*, const pw_core_info*), void (*done)(void*, std::uint32_t, int),
                          void (*error)(void*, std::uint32_t, int, int, const char*)) {
  // Value initialisation leaves the callbacks not named here null, and PipeWire skips null
  // entries.
  pw_core_events e{};
  e.version = PW_VERSION_CORE_EVENTS;
  e.info = info;
  e.done = done;
  e.error = error;
  return e;
}

pw_registry_events registryEvents(void (*global)(void*, std::uint32_t, std::uint32_t, const char*, std::uint32_t,
                                                 const spa_dict*),
                                  void (*removed)(void*, std::uint32_t)) {
  pw_registry_events e{};
  e.version = PW_VERSION_REGISTRY_EVENTS;
  e.global = global;
  e.global_remove = removed;
  return e;
}

int noop(spa_loop*, bool, std::uint32_t, const void*, std::size_t, void*) { return 0; }

// Has to be invoked on the data loop: the 0 passed to the scheduling calls means the calling
// thread.
int readScheduling(spa_loop*, bool, std::uint32_t, const void*, std::size_t, void* data) {
  auto* out = static_cast<PipeWireConnection::Scheduling*>(data);
  out->policy = sched_getscheduler(0);
  sched_param param{};
  if (sched_getparam(0, &param) == 0) out->priority = param.sched_priority;
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure from a
  // result.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);  // this thread's own nice value on Linux
  if (errno == 0) out->nice = nice;
  out->tid = static_cast<int>(::gettid());
  return 0;
}

}  // namespace

std::unique_ptr<PipeWireConnection> PipeWireConnection::create(Handlers handlers) {
  initOnce();
  std::unique_ptr<PipeWireConnection> c(new PipeWireConnection());
  c->handlers_ = std::move(handlers);
  c->loop_ = pw_thread_loop_new("ambio-pipewire", nullptr);
  // An early return destroys the half-built object, so the destructor checks each pointer before
  // it frees it.
  if (!c->loop_) return nullptr;
  // The real-time client configuration, as PipeWire's own players use: its module asks for
  // real-time scheduling of the data thread (directly, or through RTKit) within the limits the
  // system grants.
  c->context_ = pw_context_new(pw_thread_loop_get_loop(c->loop_),
                               pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
  if (!c->context_) return nullptr;
  // The sources keep the raw pointer, which stays good because the object is neither copied nor
  // moved and its destructor removes them. The loop is not running yet, so no lock is needed.
  c->retry_ = pw_loop_add_timer(pw_thread_loop_get_loop(c->loop_), &onRetry, c.get());
  c->settle_ = pw_loop_add_event(pw_thread_loop_get_loop(c->loop_), &onSettle, c.get());
  c->later_ = pw_loop_add_timer(pw_thread_loop_get_loop(c->loop_), &onLater, c.get());
  return c;
}

bool PipeWireConnection::start() {
  if (pw_thread_loop_start(loop_) != 0) return false;
  {
    // The block ends the lock before sync() is called: a wait gives up one level of the recursive
    // lock, and an outer hold would keep the loop thread from delivering the answer.
    Lock lock(*this);
    if (!connectCore()) return false;
  }
  // The socket may accept and the server still not answer: a round trip proves it does.
  return sync(1500);
}

bool PipeWireConnection::connectCore() {
  pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, "Tessaro Ambio", PW_KEY_REMOTE_INTENTION, "generic",
                                           nullptr);
  core_ = pw_context_connect(context_, props, 0);
  if (!core_) return false;
  broken_ = false;
  doneSeq_ = -1;  // a new core counts its round trips from the start
  // Static because the listener keeps a pointer to the table instead of a copy.
  static const pw_core_events core = coreEvents(&onCoreInfo, &onCoreDone, &onCoreError);
  coreListener_ = {};
  pw_core_add_listener(core_, &coreListener_, &core, this);
  registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
  static const pw_registry_events registry = registryEvents(&onGlobal, &onGlobalRemove);
  registryListener_ = {};
  pw_registry_add_listener(registry_, &registryListener_, &registry, this);
  return true;
}

// Listeners go first, so that no callback arrives during the teardown, then the registry proxy,
// which belongs to the core. With no core it does nothing, so a retry after a failed attempt may
// call it again.
void PipeWireConnection::dropCore() {
  if (!core_) return;
  spa_hook_remove(&registryListener_);
  spa_hook_remove(&coreListener_);
  if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
  pw_core_disconnect(core_);
  registry_ = nullptr;
  core_ = nullptr;
}

void PipeWireConnection::retryIn(int ms) {
  // Relative and one-shot, as no interval is given: 100 becomes 0 s and 100,000,000 ns. Zero would
  // disarm the timer.
  timespec value{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
  pw_loop_update_timer(pw_thread_loop_get_loop(loop_), retry_, &value, nullptr, false);
}

// Loop thread. The core of a server that went away is let go of here, outside its own events.
void PipeWireConnection::onRetry(void* data, std::uint64_t) {
  auto* self = static_cast<PipeWireConnection*>(data);
  if (!self->broken_) return;
  self->dropCore();
  if (!self->connectCore()) {
    self->broken_ = true;
    self->retryIn(100);
  }
  self->signal();
}

PipeWireConnection::~PipeWireConnection() {
  if (loop_) {
    {
      Lock lock(*this);
      if (retry_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), retry_);
      // Nulled under the lock while the loop thread still runs; with settle_ and later_ null,
      // changed() and settleIn() leave their sources alone.
      retry_ = nullptr;
      if (settle_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), settle_);
      settle_ = nullptr;
      if (later_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), later_);
      later_ = nullptr;
      dropCore();
    }
    // Called after the lock is released: stopping joins the loop thread, which needs the lock to
    // finish.
    pw_thread_loop_stop(loop_);
  }
  if (context_) pw_context_destroy(context_);
  if (loop_) pw_thread_loop_destroy(loop_);
}

bool PipeWireConnection::sync(int timeoutMs) {
  Lock lock(*this);
  if (!core_ || broken_) return false;
  const int seq = pw_core_sync(core_, PW_ID_CORE, 0);
  // At least, not equal: the answer to a later round trip also proves the earlier one. A
  // disconnection ends the wait early and gives false.
  return waitLocked([&] { return doneSeq_ >= seq || broken_; }, timeoutMs) && !broken_;
}

bool PipeWireConnection::waitLocked(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    timespec abstime{};
    // Waits in slices of at most 50 ms, so `done` is checked again even without a signal: 120 ms
    // left gives about 50, 50 and 20. The lock is released while waiting, which lets the loop
    // thread handle events.
    pw_thread_loop_get_time(loop_, &abstime, static_cast<std::int64_t>(std::min<long>(left.count(), 50)) * 1'000'000);
    pw_thread_loop_timed_wait_full(loop_, &abstime);
  }
  return true;
}

void PipeWireConnection::waitForDataThread() {
  if (!context_) return;
  pw_data_loop* data = pw_context_get_data_loop(context_);
  if (!data) return;
  // The blocking flag holds the caller until noop has had its turn on the data loop, which comes
  // between process callbacks, not during one.
  pw_loop_invoke(pw_data_loop_get_loop(data), noop, 0, nullptr, 0, true, nullptr);
}

PipeWireConnection::Scheduling PipeWireConnection::dataThreadScheduling() {
  Scheduling s;
  if (!context_) return s;
  pw_data_loop* data = pw_context_get_data_loop(context_);
  if (!data) return s;
  Lock lock(*this);  // one waiting caller at a time (see waitForDataThread)
  // Blocking, so `s` on this stack outlives the write from the data thread.
  pw_loop_invoke(pw_data_loop_get_loop(data), readScheduling, 0, nullptr, 0, true, &s);
  return s;
}

void PipeWireConnection::onCoreInfo(void* data, const pw_core_info* info) {
  auto* self = static_cast<PipeWireConnection*>(data);
  if (info && self->handlers_.coreInfo) self->handlers_.coreInfo(info->props);
}

void PipeWireConnection::onCoreDone(void* data, std::uint32_t id, int seq) {
  auto* self = static_cast<PipeWireConnection*>(data);
  if (id == PW_ID_CORE) {
    // The settle event signalled by the same batch may still fire later; it then finds unsettled_
    // false and does nothing.
    self->settle();
    self->doneSeq_ = seq;
  }
  self->signal();
}

void PipeWireConnection::onCoreError(void* data, std::uint32_t id, int, int res, const char*) {
  auto* self = static_cast<PipeWireConnection*>(data);
  // Errors on other objects (a link refused, a node gone) are the objects' own business.
  if (id == PW_ID_CORE && res == -EPIPE && !self->broken_) {
    // Set before the handler runs, so connected() is already false inside it and a repeated error
    // does not call it twice.
    self->broken_ = true;
    if (self->handlers_.disconnected) self->handlers_.disconnected();
    self->retryIn(1);
  }
  self->signal();
}

void PipeWireConnection::onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                                  const spa_dict* props) {
  auto* self = static_cast<PipeWireConnection*>(data);
  if (self->handlers_.global) self->handlers_.global(id, type, props);
  self->changed();
}

void PipeWireConnection::onGlobalRemove(void* data, std::uint32_t id) {
  auto* self = static_cast<PipeWireConnection*>(data);
  if (self->handlers_.globalRemoved) self->handlers_.globalRemoved(id);
  self->changed();
}

void PipeWireConnection::changed() {
  // Only the first change of a batch signals: forty globals in one go lead to one settled call.
  if (!unsettled_ && settle_) pw_loop_signal_event(pw_thread_loop_get_loop(loop_), settle_);
  unsettled_ = true;
}

void PipeWireConnection::onSettle(void* data, std::uint64_t) { static_cast<PipeWireConnection*>(data)->settle(); }

void PipeWireConnection::settleIn(int ms) {
  if (!later_) return;
  ms = std::max(ms, 1);  // zero would disarm the timer
  timespec value{ms / 1000, static_cast<long>(ms % 1000) * 1'000'000};
  pw_loop_update_timer(pw_thread_loop_get_loop(loop_), later_, &value, nullptr, false);
}

void PipeWireConnection::onLater(void* data, std::uint64_t) {
  auto* self = static_cast<PipeWireConnection*>(data);
  // Without this settle() would return at once when no registry event had come.
  self->unsettled_ = true;
  self->settle();
}

void PipeWireConnection::settle() {
  if (!unsettled_) return;
  // Cleared before the handler, so a change noted while it runs starts a new batch instead of
  // being lost.
  unsettled_ = false;
  if (handlers_.settled) handlers_.settled();
  signal();
}

}  // namespace ambio::platform::hw::pipewire
