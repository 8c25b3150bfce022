#pragma once
// One connection to a PipeWire server: its thread loop, context, core and registry. Every
// PipeWire call of the backend is made either on the loop's own thread (inside an event) or
// with the loop locked (Lock). Registry events go to the handlers given at connect time, on the
// loop thread, with the loop locked; `settled` follows once a batch of them has been handled.
//
// When the server goes away (it stopped, or was killed) the core reports it at once: the
// `disconnected` handler lets go of everything made on that core, then the connection tries
// again every 100 ms on the loop thread until a server answers; its globals then arrive as at
// the start.
#include <pipewire/pipewire.h>

#include <functional>
#include <memory>
#include <string>

namespace ambio::platform::hw::pipewire {

class PipeWireConnection {
 public:
  struct Handlers {
    std::function<void(std::uint32_t id, const char* type, const spa_dict* props)> global;
    std::function<void(std::uint32_t id)> globalRemoved;
    // Called once after the registry events the loop read in one go, and before a round trip's
    // answer counts, so that sync() returns with them dealt with. A program starting brings
    // dozens of globals (its node, ports, links) at once: work done per event made the loop
    // fall behind the graph by hundreds of milliseconds on a loaded machine.
    std::function<void()> settled;
    std::function<void(const spa_dict* props)> coreInfo;
    // The server went away: every proxy made on core() must go now (the core goes next).
    std::function<void()> disconnected;
  };

  // A connection not yet made: set it up, keep it where the handlers can reach it, then start().
  static std::unique_ptr<PipeWireConnection> create(Handlers handlers);
  // Connects and waits for the server's first answer (false when none comes within 1.5 s).
  bool start();
  ~PipeWireConnection();
  PipeWireConnection(const PipeWireConnection&) = delete;
  PipeWireConnection& operator=(const PipeWireConnection&) = delete;

  // The loop lock, recursive; held by the loop thread while it runs events.
  class Lock {
   public:
    explicit Lock(PipeWireConnection& c) : loop_(c.loop_) { pw_thread_loop_lock(loop_); }
    ~Lock() { pw_thread_loop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pw_thread_loop* loop_;
  };

  // A round trip to the server: returns once every event it sent before has arrived (false on
  // timeout or disconnection). Call without holding the lock, never from the loop thread.
  bool sync(int timeoutMs = 3000);
  // Waits (lock held by the caller) until `done` returns true or the timeout passes.
  bool waitLocked(const std::function<bool()>& done, int timeoutMs);
  // Wakes waitLocked (loop thread, lock held).
  void signal() { pw_thread_loop_signal(loop_, false); }
  bool inLoopThread() const { return pw_thread_loop_in_thread(loop_); }
  // Calls `settled` again after `ms` even when nothing changed (loop locked): for what waits on
  // time rather than on the graph. A later call replaces an earlier one.
  void settleIn(int ms);

  pw_core* core() const { return core_; }
  pw_registry* registry() const { return registry_; }
  pw_context* context() const { return context_; }
  // Runs nothing on the real-time data thread, waiting for it: once this returns, any process
  // callback that was running has finished. Call with the loop locked: PipeWire 0.3.65's loop
  // takes one waiting caller at a time (two at once share one acknowledgement, and one of them
  // waits for ever), and the loop thread makes such calls itself while it handles events.
  void waitForDataThread();
  bool connected() const { return core_ != nullptr && !broken_; }

  // The scheduling the real-time data thread got (read on that thread; takes the loop lock).
  struct Scheduling {
    int policy = -1;  // SCHED_OTHER, SCHED_FIFO, SCHED_RR...; -1 unknown
    int priority = 0;
    int nice = 0;
    int tid = 0;      // the thread's id (/proc/self/task/<tid>)
  };
  Scheduling dataThreadScheduling();

 private:
  PipeWireConnection() = default;
  bool connectCore();  // loop locked
  void dropCore();     // loop locked
  void retryIn(int ms);
  static void onRetry(void* data, std::uint64_t expirations);
  static void onSettle(void* data, std::uint64_t count);
  void changed();  // a registry event was handled: settle after this batch
  void settle();
  static void onCoreInfo(void* data, const pw_core_info* info);
  static void onCoreDone(void* data, std::uint32_t id, int seq);
  static void onCoreError(void* data, std::uint32_t id, int seq, int res, const char* message);
  static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                       std::uint32_t version, const spa_dict* props);
  static void onGlobalRemove(void* data, std::uint32_t id);

  Handlers handlers_;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  spa_hook coreListener_{};
  spa_hook registryListener_{};
  spa_source* retry_ = nullptr;  // the timer that connects again
  spa_source* settle_ = nullptr;  // signalled by registry events, runs after their batch
  spa_source* later_ = nullptr;   // settleIn's timer
  static void onLater(void* data, std::uint64_t expirations);
  bool unsettled_ = false;
  int doneSeq_ = -1;
  bool broken_ = false;
};

}  // namespace ambio::platform::hw::pipewire
