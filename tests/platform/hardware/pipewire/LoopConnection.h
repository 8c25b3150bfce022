#pragma once
// A connection of the test's own to the daemon, on a thread loop of its own beside the layer's:
// for nodes the test stands up itself and for watching the graph as any other client would.
// What hangs from it (registry, proxies, filters) is touched only with the loop locked, and let
// go of before the connection closes.
#include <pipewire/pipewire.h>

namespace ambio::test {

class LoopConnection {
 public:
  // `configName`: the client configuration ("client-rt.conf" gives the data thread real-time
  // scheduling, as players and the application have); null for the default one.
  explicit LoopConnection(const char* loopName, const char* configName = nullptr) {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new(loopName, nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                              configName ? pw_properties_new(PW_KEY_CONFIG_NAME, configName, nullptr) : nullptr, 0);
    pw_thread_loop_start(loop_);
    lock();
    core_ = pw_context_connect(context_, nullptr, 0);
    unlock();
  }
  ~LoopConnection() { close(); }
  LoopConnection(const LoopConnection&) = delete;
  LoopConnection& operator=(const LoopConnection&) = delete;

  // Disconnects, then stops and frees the loop; later calls do nothing.
  void close() {
    if (!loop_) return;
    lock();
    if (core_) pw_core_disconnect(core_);
    unlock();
    pw_thread_loop_stop(loop_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
    context_ = nullptr;
    core_ = nullptr;
  }

  void lock() const { pw_thread_loop_lock(loop_); }
  void unlock() const { pw_thread_loop_unlock(loop_); }

  pw_thread_loop* loop() const { return loop_; }
  pw_context* context() const { return context_; }
  // Null when the daemon could not be reached.
  pw_core* core() const { return core_; }

 private:
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
};

}  // namespace ambio::test
