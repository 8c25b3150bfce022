#include "platform/plugins/PluginHangWatch.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/plugins/PluginCalls.h"
#include "platform/plugins/PluginCrashTrap.h"

namespace ambio::platform::PluginHangWatch {

namespace {

using Clock = std::chrono::steady_clock;
using CallKey = std::pair<int, std::uint64_t>;  // a call: its entry and generation

constexpr std::chrono::milliseconds kLookEvery{100};

class Watch {
 public:
  Watch(std::string markPath, Limits limits) : markPath_(std::move(markPath)), limits_(limits) {
    thread_ = std::thread([this] { run(); });
  }
  ~Watch() {
    {
      std::lock_guard guard(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  const Limits& limits() const { return limits_; }

 private:
  void run();
  bool look();
  void liftReturned();
  Clock::duration limit(PluginCalls::Kind kind) const;

  const std::string markPath_;
  const Limits limits_;
  // Each call under way, since the first look that found it: the call began before, so a call
  // counts as stuck at most one look later than its limit.
  std::map<CallKey, Clock::time_point> seen_;
  std::map<CallKey, PluginCalls::Call> reported_;  // stuck calls told already, still under way
  std::set<std::string> marked_;                   // labels on the mark file, not lifted
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// Never destroyed: the watch may still run while the process ends.
struct Shared {
  std::mutex mutex;  // start and stop
  std::unique_ptr<Watch> watch;
  std::mutex listenersMutex;
  std::map<int, Listener> listeners;
  int nextHandle = 1;
};
Shared& shared() {
  static auto* state = new Shared;
  return *state;
}

std::atomic<Clock::rep> quitAskedAt{0};  // 0: not asked
std::atomic<bool> quittingNow{false};

bool quitDue(Clock::time_point now) {
  if (quittingNow.load(std::memory_order_acquire)) return true;
  const Clock::rep asked = quitAskedAt.load(std::memory_order_acquire);
  return asked != 0 && now - Clock::time_point(Clock::duration(asked)) >= kQuitGrace;
}

void tell(const std::vector<Event>& news) {
  if (news.empty()) return;
  auto& state = shared();
  std::lock_guard guard(state.listenersMutex);
  for (const Event& event : news)
    for (const auto& [handle, listener] : state.listeners) listener(event);
}

Event eventOf(Event::What what, const PluginCalls::Call& call) { return {what, call.label, call.kind, call.thread}; }

long long millisecondsIn(Clock::duration duration) {
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

void Watch::run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kLookEvery, [this] { return stopping_; })) {
    lock.unlock();
    const bool anyStuck = look();
    if (anyStuck && quitDue(Clock::now())) {
      std::fprintf(stderr, "tessaro-ambio: quitting without waiting for a plug-in that does not return\n");
      std::fflush(stderr);
      ::_exit(0);
    }
    lock.lock();
  }
}

Clock::duration Watch::limit(PluginCalls::Kind kind) const {
  switch (kind) {
    case PluginCalls::Kind::render: return limits_.render;
    case PluginCalls::Kind::work: return limits_.work;
    case PluginCalls::Kind::control: break;
  }
  return limits_.control;
}

// Marks and tells every call newly past its limit, and every stuck call that came back; lifts
// the mark of a label none of whose calls is stuck any more. True when some call is stuck.
bool Watch::look() {
  const Clock::time_point now = Clock::now();
  std::map<CallKey, Clock::time_point> seen;
  std::map<CallKey, PluginCalls::Call> stuck;
  std::vector<Event> news;
  for (PluginCalls::Call& call : PluginCalls::underWay()) {
    const CallKey key(call.entry, call.generation);
    const auto earlier = seen_.find(key);
    const Clock::time_point since = earlier == seen_.end() ? now : earlier->second;
    seen.emplace(key, since);
    if (now - since < limit(call.kind)) continue;
    if (!reported_.count(key)) {
      if (marked_.insert(call.label).second) PluginCrashTrap::appendToMark(markPath_.c_str(), call.label.c_str());
      std::fprintf(stderr, "tessaro-ambio: plug-in %s has not returned for %lld ms; it is kept out\n",
                   call.label.c_str(), millisecondsIn(now - since));
      news.push_back(eventOf(Event::What::stuck, call));
    }
    stuck.emplace(key, std::move(call));
  }
  for (const auto& [key, call] : reported_)
    if (!stuck.count(key)) news.push_back(eventOf(Event::What::cameBack, call));
  seen_ = std::move(seen);
  reported_ = std::move(stuck);
  liftReturned();
  tell(news);
  return !reported_.empty();
}

// Lifts the mark of every marked label none of whose calls is stuck any more.
void Watch::liftReturned() {
  std::set<std::string> stillStuck;
  for (const auto& [key, call] : reported_) stillStuck.insert(call.label);
  for (auto label = marked_.begin(); label != marked_.end();) {
    if (stillStuck.count(*label)) {
      ++label;
      continue;
    }
    PluginCrashTrap::appendToMark(markPath_.c_str(), (kReturnedPrefix + *label).c_str());
    std::fprintf(stderr, "tessaro-ambio: plug-in %s came back; it is no longer kept out\n", label->c_str());
    label = marked_.erase(label);
  }
}

}  // namespace

void start(const std::string& markPath, Limits limits) {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  state.watch.reset();
  state.watch = std::make_unique<Watch>(markPath, limits);
}

void stop() {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  state.watch.reset();
}

Limits limits() {
  auto& state = shared();
  std::lock_guard guard(state.mutex);
  return state.watch ? state.watch->limits() : Limits{};
}

int listen(Listener listener) {
  auto& state = shared();
  std::lock_guard guard(state.listenersMutex);
  const int handle = state.nextHandle++;
  state.listeners.emplace(handle, std::move(listener));
  return handle;
}

void unlisten(int handle) {
  auto& state = shared();
  std::lock_guard guard(state.listenersMutex);
  state.listeners.erase(handle);
}

void quitRequested() noexcept {
  Clock::rep none = 0;
  quitAskedAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count(), std::memory_order_acq_rel);
}

void quitting() noexcept { quittingNow.store(true, std::memory_order_release); }

}  // namespace ambio::platform::PluginHangWatch
