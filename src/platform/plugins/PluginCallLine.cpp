// One thread serves the line at a time: the newest generation. Leaving a call behind moves the
// generation on, so the thread stuck in it, should it come back, sees that it no longer serves
// and ends without touching the line's queue. Every field is guarded by the mutex.
#include "platform/plugins/PluginCallLine.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace ambio::platform {

struct PluginCallLine::State {
  enum class Fate { waiting, running, back, left };
  struct Call {
    std::function<void()> fn;
    std::shared_ptr<Fate> fate;
  };

  State(std::string threadName, Clock::duration patienceAllowed)
      : name(threadName.substr(0, 15)), patience(patienceAllowed) {}

  const std::string name;
  const Clock::duration patience;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Call> queue;
  std::uint64_t generation = 0;  // of the thread that serves the line
  bool serving = false;          // a thread of this generation runs
  std::shared_ptr<Fate> current;  // the call under way on the serving thread, if any
  Clock::time_point currentSince;
  int underWay = 0;  // calls running on any thread, those left behind included
  bool nudging = false;  // a thread moves the line on while calls wait behind the one under way
  bool closing = false;
};

namespace {

using State = PluginCallLine::State;
using Fate = State::Fate;

void serve(const std::shared_ptr<State>& line, std::uint64_t generation);

void startServingLocked(const std::shared_ptr<State>& line) {
  if (line->serving || line->queue.empty()) return;
  try {
    std::thread([line, generation = line->generation] { serve(line, generation); }).detach();
    line->serving = true;
  } catch (const std::system_error&) {
    // No thread to be had now: the calls wait for the next post or wait.
  }
}

// The call under way, once past its patience, is left behind, and a fresh thread takes the calls
// after it.
void keepMovingLocked(const std::shared_ptr<State>& line, PluginCallLine::Clock::time_point now) {
  if (line->current && now - line->currentSince >= line->patience) {
    *line->current = Fate::left;
    line->current.reset();
    ++line->generation;
    line->serving = false;
    line->changed.notify_all();
  }
  startServingLocked(line);
}

// While calls wait behind the one under way, a thread of its own leaves that call behind once it
// has run out of patience, so that the calls after it go on without a caller waiting for them.
void nudge(const std::shared_ptr<State>& line) {
  std::unique_lock lock(line->mutex);
  while (!line->queue.empty()) {
    if (line->current) line->changed.wait_until(lock, line->currentSince + line->patience);
    else line->changed.wait(lock);
    keepMovingLocked(line, PluginCallLine::Clock::now());
  }
  line->nudging = false;
}

void nudgeLocked(const std::shared_ptr<State>& line) {
  if (line->nudging || line->queue.empty()) return;
  try {
    std::thread([line] { nudge(line); }).detach();
    line->nudging = true;
  } catch (const std::system_error&) {
    // Without it the calls go on at the next post or wait.
  }
}

void serve(const std::shared_ptr<State>& line, std::uint64_t generation) {
  ::pthread_setname_np(::pthread_self(), line->name.c_str());
  std::unique_lock lock(line->mutex);
  for (;;) {
    line->changed.wait(lock, [&] { return generation != line->generation || !line->queue.empty() || line->closing; });
    if (generation != line->generation) return;
    if (line->queue.empty()) {  // closing, and nothing left to do
      line->serving = false;
      return;
    }
    State::Call call = std::move(line->queue.front());
    line->queue.pop_front();
    *call.fate = Fate::running;
    line->current = call.fate;
    line->currentSince = PluginCallLine::Clock::now();
    ++line->underWay;
    line->changed.notify_all();  // a nudge times the call from now
    lock.unlock();
    try {
      call.fn();
    } catch (...) {
      // A call's failure is its own; the line goes on.
    }
    call.fn = nullptr;  // what the call held is let go of before it counts as back
    lock.lock();
    if (*call.fate == Fate::running) *call.fate = Fate::back;
    --line->underWay;
    line->changed.notify_all();
    if (generation != line->generation) return;  // left behind meanwhile: another thread serves
    line->current.reset();  // before anyone wakes (under the lock): the line is idle now
  }
}

bool ended(const std::shared_ptr<Fate>& fate) { return *fate == Fate::back || *fate == Fate::left; }

// When a waiter should look again: as the call under way runs out of patience.
PluginCallLine::Clock::time_point nextLook(const State& line, PluginCallLine::Clock::time_point now) {
  return line.current ? line.currentSince + line.patience : now + line.patience;
}

}  // namespace

PluginCallLine::PluginCallLine(std::string threadName, std::chrono::milliseconds patience)
    : state_(std::make_shared<State>(std::move(threadName), patience)) {}

PluginCallLine::~PluginCallLine() {
  std::lock_guard lock(state_->mutex);
  state_->closing = true;
  state_->changed.notify_all();
}

std::chrono::milliseconds PluginCallLine::patience() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(state_->patience);
}

void PluginCallLine::post(std::function<void()> call) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back({std::move(call), std::make_shared<Fate>(Fate::waiting)});
  keepMovingLocked(state_, Clock::now());
  nudgeLocked(state_);
  state_->changed.notify_all();
}

std::vector<bool> PluginCallLine::run(std::vector<std::function<void()>> calls) {
  std::vector<std::shared_ptr<Fate>> fates;
  std::unique_lock lock(state_->mutex);
  for (auto& call : calls) {
    fates.push_back(std::make_shared<Fate>(Fate::waiting));
    state_->queue.push_back({std::move(call), fates.back()});
  }
  state_->changed.notify_all();
  for (;;) {
    const Clock::time_point now = Clock::now();
    keepMovingLocked(state_, now);
    if (std::all_of(fates.begin(), fates.end(), ended)) break;
    state_->changed.wait_until(lock, nextLook(*state_, now));
  }
  std::vector<bool> back;
  for (const auto& fate : fates) back.push_back(*fate == Fate::back);
  return back;
}

bool PluginCallLine::settle(Clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  for (;;) {
    const Clock::time_point now = Clock::now();
    keepMovingLocked(state_, now);
    if (state_->queue.empty() && state_->underWay == 0) return true;
    if (now >= deadline) return false;
    state_->changed.wait_until(lock, std::min(deadline, nextLook(*state_, now)));
  }
}

}  // namespace ambio::platform
