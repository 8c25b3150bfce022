// I/O procedures, time translation, taps and aggregate devices of the virtual hardware, and
// how their cycles are run: by a pacer thread per device (paced) or by the test (manual).
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QUuid>
#include <algorithm>
#include <cmath>

#include "platform/hardware/virtual/OutputHistory.h"
#include "platform/hardware/virtual/ProgrammeSource.h"
#include "platform/hardware/virtual/RoomSimulation.h"
#include "platform/hardware/virtual/World.h"
#include "platform/hardware/virtual/WorldObjects.h"

namespace ambio::platform::hw {

namespace {

constexpr std::uint32_t kStampFlags = kTimeStampSampleTimeValid | kTimeStampHostTimeValid | kTimeStampRateScalarValid;
// The pacers' real-time priority: above every ordinary thread, below the kernel's interrupt
// threads (50), so that a rig too heavy for the machine cannot hold up the system's own work.
constexpr int kPacerPriority = 40;

}  // namespace

// ---- I/O procedures ----

Status World::createIOProc(ObjectID deviceID, IOBlock block, IOProcID& outProc) {
  std::lock_guard guard(mutex_);
  if (auto s = injectedFailure("createIOProc", deviceID, 0)) return *s;
  auto* d = device(deviceID);
  if (!d) return kBadDeviceError;
  if (!block) return kParamError;
  auto proc = std::make_shared<IOProc>();
  proc->id = nextProc_++;
  proc->block = std::move(block);
  proc->inputOn.assign(d->inputStreams.size(), 1);
  proc->outputOn.assign(d->outputStreams.size(), 1);
  d->procs.push_back(proc);
  outProc = proc->id;
  return kNoError;
}

std::vector<std::shared_ptr<World::IOProc>>::iterator World::findProc(Device& d, IOProcID procID) {
  return std::find_if(d.procs.begin(), d.procs.end(), [&](const auto& q) { return q->id == procID; });
}

Status World::destroyIOProc(ObjectID deviceID, IOProcID procID) {
  Device* d = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("destroyIOProc", deviceID, 0)) return *s;
    const auto it = devices_.find(deviceID);
    if (it == devices_.end()) return kBadDeviceError;
    d = it->second.get();
    const auto p = findProc(*d, procID);
    if (p == d->procs.end()) return kIllegalOperationError;
    (*p)->started = false;
    d->procs.erase(p);
  }
  waitForCycle(*d);
  return kNoError;
}

Status World::startDevice(ObjectID deviceID, IOProcID procID) {
  std::lock_guard guard(mutex_);
  if (auto s = injectedFailure("start", deviceID, 0)) return *s;
  auto* d = device(deviceID);
  if (!d) return kBadDeviceError;
  if (procID == 0) return kNoError;
  const auto p = findProc(*d, procID);
  if (p == d->procs.end()) return kIllegalOperationError;
  (*p)->started = true;
  return kNoError;
}

Status World::stopDevice(ObjectID deviceID, IOProcID procID) {
  Device* d = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("stop", deviceID, 0)) return *s;
    const auto it = devices_.find(deviceID);
    if (it == devices_.end()) return kBadDeviceError;
    d = it->second.get();
    if (procID != 0) {
      const auto p = findProc(*d, procID);
      if (p == d->procs.end()) return kIllegalOperationError;
      (*p)->started = false;
    }
  }
  waitForCycle(*d);
  return kNoError;
}

// Waits for the cycle of the device's current runner: a runner abandoned inside a block is
// never waited for.
void World::waitForCycle(Device& d) {
  if (CycleMark::running() == &d) return;
  const auto runner = runnerOf(d);
  std::lock_guard wait(runner->cycleMutex);
}

std::shared_ptr<World::CycleRunner> World::runnerOf(const Device& d) const {
  std::lock_guard guard(mutex_);
  return d.runner;
}

// The stuck thread is left inside the block as it is: it cannot be stopped, and nothing may wait
// for it. It is dropped to the lowest scheduling class, so that a plug-in spinning in there no
// longer holds a core at real-time priority, and a fresh runner takes the cycles over from the
// next one due.
Status World::abandonStuckCycle(ObjectID deviceID, IOProcID proc, double outputSampleTime) {
  std::lock_guard guard(mutex_);
  if (auto s = injectedFailure("abandonStuckCycle", deviceID, 0)) return *s;
  if (options_.manual) return kUnsupportedOperationError;
  auto* d = device(deviceID);
  if (!d) return kBadDeviceError;
  {
    std::lock_guard stop(d->pacerMutex);
    if (d->pacerStop || shuttingDown_) return kNotRunningError;
  }
  const std::shared_ptr<CycleRunner> stuck = d->runner;
  {
    std::lock_guard block(stuck->blockMutex);
    if (proc == 0 || stuck->inBlock != proc || stuck->inBlockSample != outputSampleTime) return kIllegalOperationError;
    stuck->abandoned = true;
  }
  sched_param idle{};
  idle.sched_priority = 0;
  pthread_setschedparam(stuck->thread.native_handle(), SCHED_IDLE, &idle);
  stuck->thread.detach();
  d->abandonedThreads.push_back(stuck->tid.load());
  d->runner = std::make_shared<CycleRunner>();
  startPacer(*d);
  return kNoError;
}

std::vector<pid_t> World::abandonedCycleThreads(ObjectID deviceID) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(deviceID);
  return it == devices_.end() ? std::vector<pid_t>{} : it->second->abandonedThreads;
}

// ---- Time ----

Status World::translateTime(ObjectID deviceID, const TimeStamp& in, TimeStamp& out) {
  std::shared_ptr<ClockDomain> clock;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("translateTime", deviceID, 0)) return *s;
    auto* d = device(deviceID);
    if (!d) return kBadDeviceError;
    clock = d->clock;
  }
  double sample = 0;
  Clock::HostNs host = 0;
  if (in.flags & kTimeStampHostTimeValid) {
    host = static_cast<Clock::HostNs>(in.hostTime);
    sample = clock->sampleAt(host);
  } else if (in.flags & kTimeStampSampleTimeValid) {
    sample = in.sampleTime;
    host = clock->hostAt(sample);
  } else {
    return kParamError;
  }
  const std::uint32_t want = out.flags ? out.flags : kStampFlags;
  out = TimeStamp{};
  if (want & kTimeStampSampleTimeValid) out.sampleTime = sample;
  if (want & kTimeStampHostTimeValid) out.hostTime = static_cast<std::uint64_t>(host);
  if (want & kTimeStampRateScalarValid) out.rateScalar = clock->rateScalar();
  out.flags = want & kStampFlags;
  return kNoError;
}

Status World::getCurrentTime(ObjectID deviceID, TimeStamp& out) {
  TimeStamp in;
  in.hostTime = static_cast<std::uint64_t>(Clock::nowNs());
  in.flags = kTimeStampHostTimeValid;
  out.flags = kStampFlags;
  return translateTime(deviceID, in, out);
}

// ---- Taps and aggregate devices ----

Status World::createProcessTap(const TapDescription& description, ObjectID& outTap) {
  std::vector<std::pair<ObjectID, PropertyAddress>> changed;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("createProcessTap", kUnknownObject, 0)) return *s;
    if (capturePermission_ == CapturePermission::denied) return kPermissionDeniedError;
    auto* d = deviceByUID(description.deviceUID);
    if (!d || d->aggregate) return kBadDeviceError;
    if (description.stream < 0 || static_cast<std::size_t>(description.stream) >= d->outputStreams.size())
      return kIllegalOperationError;
    auto tap = std::make_unique<Tap>();
    tap->id = nextID();
    tap->description = description;
    if (tap->description.uuid.empty())
      tap->description.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    tap->device = d->id;
    tap->channels = streams_.at(d->outputStreams[static_cast<std::size_t>(description.stream)])->channels;
    outTap = tap->id;
    taps_[tap->id] = std::move(tap);
    changed.push_back({kSystemObject, {kPropTapList, kScopeGlobal, kElementMain}});
  }
  notify(changed);
  return kNoError;
}

Status World::destroyProcessTap(ObjectID tapID) {
  std::vector<std::pair<ObjectID, PropertyAddress>> changed;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("destroyProcessTap", tapID, 0)) return *s;
    if (!taps_.erase(tapID)) return kBadObjectError;
    for (auto& [id, d] : devices_) d->taps.erase(std::remove(d->taps.begin(), d->taps.end(), tapID), d->taps.end());
    changed.push_back({kSystemObject, {kPropTapList, kScopeGlobal, kElementMain}});
  }
  notify(changed);
  return kNoError;
}

Status World::createAggregateDevice(const QVariantMap& description, ObjectID& outDevice) {
  std::vector<std::pair<ObjectID, PropertyAddress>> changed;
  Device* created = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("createAggregateDevice", kUnknownObject, 0)) return *s;
    const std::string uid = description.value(kAggregateUIDKey).toString().toStdString();
    if (uid.empty() || deviceByUID(uid)) return kIllegalOperationError;
    auto d = std::make_unique<Device>();
    d->id = nextID();
    d->aggregate = true;
    d->spec.uid = uid;
    d->spec.name = description.value(kAggregateNameKey).toString().toStdString();
    d->spec.transport = kTransportAggregate;
    d->tapAutoStart = description.value(kAggregateTapAutoStartKey).toBool();
    const Device* clockSource = nullptr;
    for (const auto& entry : description.value(kAggregateTapListKey).toList()) {
      const auto tapUID = entry.toMap().value(kSubTapUIDKey).toString().toUpper().toStdString();
      for (const auto& [id, t] : taps_) {
        if (QString::fromStdString(t->description.uuid).toUpper().toStdString() != tapUID) continue;
        d->taps.push_back(id);
        d->spec.input.streams.push_back(t->channels);
        if (!clockSource) clockSource = device(t->device);
      }
    }
    d->spec.sampleRate = clockSource ? clockSource->clock->nominalRate() : 48000;
    d->spec.availableRates = {d->spec.sampleRate};
    d->spec.bufferFrames = clockSource ? clockSource->spec.bufferFrames : 512;
    // The taps' own device sets the pace; drift compensation is not modelled.
    d->clock = clockSource ? clockSource->clock : std::make_shared<ClockDomain>(d->spec.sampleRate, 0, 0, Clock::nowNs());
    addStreams(*d, d->spec.input, true);
    d->position = static_cast<std::int64_t>(std::floor(d->clock->sampleAt(Clock::nowNs()))) + d->spec.bufferFrames;
    if (d->inputChannels() > 0) d->recorded = std::make_unique<OutputHistory>(d->inputChannels(), 1 << 17);
    created = d.get();
    outDevice = d->id;
    deviceOrder_.push_back(d->id);
    devices_[d->id] = std::move(d);
    changed.push_back({kSystemObject, {kPropDevices, kScopeGlobal, kElementMain}});
    if (!options_.manual) startPacer(*created);
  }
  notify(changed);
  return kNoError;
}

Status World::destroyAggregateDevice(ObjectID deviceID) {
  std::vector<std::pair<ObjectID, PropertyAddress>> changed;
  Device* d = nullptr;
  {
    std::lock_guard guard(mutex_);
    if (auto s = injectedFailure("destroyAggregateDevice", deviceID, 0)) return *s;
    d = device(deviceID);
    if (!d || !d->aggregate) return kBadDeviceError;
    for (auto& p : d->procs) p->started = false;
    d->procs.clear();
    removeDeviceLocked(*d, changed);
  }
  waitForCycle(*d);
  stopPacer(*d);
  notify(changed);
  return kNoError;
}

// ---- Reading back ----

std::vector<float> World::playedOutput(ObjectID deviceID, int channel, std::int64_t fromSample, std::size_t count) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(deviceID);
  if (it == devices_.end() || !it->second->played) return std::vector<float>(count, 0.0f);
  return it->second->played->read(channel, fromSample, static_cast<std::int64_t>(count));
}

std::int64_t World::playedUpTo(ObjectID deviceID) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(deviceID);
  return it == devices_.end() || !it->second->played ? 0 : it->second->played->end();
}

std::vector<float> World::recordedInput(ObjectID deviceID, int channel, std::int64_t fromSample, std::size_t count) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(deviceID);
  if (it == devices_.end() || !it->second->recorded) return std::vector<float>(count, 0.0f);
  return it->second->recorded->read(channel, fromSample, static_cast<std::int64_t>(count));
}

// ---- Manual running ----

Clock::HostNs World::nextCycleHost(const Device& d) const { return d.clock->hostAt(static_cast<double>(d.position)); }

int World::runUntil(Clock::HostNs host) {
  int cycles = 0;
  for (;;) {
    Device* next = nullptr;
    Clock::HostNs due = 0;
    {
      std::lock_guard guard(mutex_);
      for (const auto& [id, d] : devices_) {
        if (!d->alive) continue;
        const Clock::HostNs t = nextCycleHost(*d);
        if (!next || t < due) next = d.get(), due = t;
      }
    }
    if (!next || due > host) break;
    if (Clock::isManual() && due > Clock::nowNs()) Clock::advance(due - Clock::nowNs());
    applyDueEvents(due);
    runCycle(*next, *runnerOf(*next));
    ++cycles;
  }
  if (Clock::isManual() && host > Clock::nowNs()) Clock::advance(host - Clock::nowNs());
  applyDueEvents(host);
  return cycles;
}

int World::runCycles(int count) {
  int done = 0;
  while (done < count) {
    Clock::HostNs due = 0;
    bool any = false;
    {
      std::lock_guard guard(mutex_);
      for (const auto& [id, d] : devices_) {
        if (!d->alive) continue;
        const Clock::HostNs t = nextCycleHost(*d);
        if (!any || t < due) due = t, any = true;
      }
    }
    if (!any) break;
    done += runUntil(due);
  }
  return done;
}

// ---- Pacing ----

namespace {

void raiseTo(std::atomic<std::int64_t>& longest, std::int64_t value) {
  for (auto seen = longest.load(); value > seen && !longest.compare_exchange_weak(seen, value);) {
  }
}

// A device's thread is an audio thread, real-time wherever the process may have it (root,
// CAP_SYS_NICE or an RLIMIT_RTPRIO above 0), at most at the priority the system allows. At an
// ordinary priority, beside two busy loops per core, the scheduler kept it off the processor for
// hundreds of milliseconds at a time, and for seconds in the sanitizer build. Refused, it stays
// an ordinary thread: its cycles then run late, never fewer.
void askForRealTime() {
  sched_param param{};
  param.sched_priority = kPacerPriority;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) return;
  param.sched_priority = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, kPacerPriority));
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace

void World::noteLateness(Device& d, Clock::HostNs lateNs, double behindFrames) {
  raiseTo(d.counters.latestNs, lateNs);
  if (behindFrames >= static_cast<double>(d.spec.bufferFrames)) ++d.counters.late;
}

void World::noteRoomWait(Device& d, std::chrono::steady_clock::duration waited) {
  ++d.counters.roomWaits;
  raiseTo(d.counters.longestRoomWaitNs, std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count());
}

World::CycleCounters World::cycleCounters(ObjectID deviceID) const {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(deviceID);
  if (it == devices_.end()) return {};
  const auto& c = it->second->counters;
  return {c.cycles, c.late, c.latestNs, c.roomWaits, c.longestRoomWaitNs, c.skipped};
}

void World::startPacer(Device& d) {
  {
    std::lock_guard stop(d.pacerMutex);
    if (d.pacerStop) return;
  }
  d.runner->thread = std::thread([this, dev = &d, runner = d.runner] { pacerLoop(dev, runner); });
}

void World::stopPacer(Device& d) {
  {
    std::lock_guard guard(d.pacerMutex);
    d.pacerStop = true;
  }
  d.pacerWake.notify_all();
  // Read after the stop is set: a runner started later than this (a cycle taken over) sees it.
  const auto runner = runnerOf(d);
  if (runner->thread.joinable() && runner->thread.get_id() != std::this_thread::get_id()) runner->thread.join();
}

// Whether what the room's microphone hears is being recorded: one of its started procedures
// takes input (the output engine's own procedure on an interface switches its inputs off).
bool World::roomRecordingLocked() const {
  if (!room_) return false;
  const Device* mic = deviceByUID(rig_.room->microphone);
  if (!mic) return false;
  for (const auto& p : mic->procs)
    if (p->started && std::any_of(p->inputOn.begin(), p->inputOn.end(), [](std::uint32_t on) { return on != 0; }))
      return true;
  return false;
}

// A device far behind its clock (its process was stopped, a debugger held it, its cycle was
// stuck in a plug-in) would otherwise replay every cycle it owes, back to back at real-time
// priority: 60 s stopped cost a burst of 1.25 s with every core at real-time priority. Beyond
// the bound it leaves out all it owes but the last cycle due, as a real interface's buffer
// would have played on without it. While a measurement records the room nothing is left out:
// the microphone must hear every sample the interface plays (causal time, DeviceCycle.cpp).
void World::leaveOutBacklog(Device& d, Clock::HostNs now) {
  const double behind = d.clock->sampleAt(now) - static_cast<double>(d.position);
  const double bound = kReplayBoundSeconds * d.clock->nominalRate();
  if (behind <= bound) return;
  {
    std::lock_guard guard(mutex_);
    if (roomRecordingLocked()) return;
  }
  const std::int64_t n = d.spec.bufferFrames;
  const std::int64_t owed = static_cast<std::int64_t>(behind) / n;  // the due cycles but the last
  d.position += owed * n;
  d.counters.skipped += static_cast<std::uint64_t>(owed);
}

// The frame position is derived from the clock rather than by counting sleeps, so sleep
// granularity only adds jitter: each wake runs every cycle whose time has come. A device that
// fell behind runs every cycle it owes, back to back, each as it would have run on time, up to
// a bound (leaveOutBacklog): within it, or while the room is recorded, it drops none, so its
// clock's time holds and what it plays and records is the same however late its thread was
// scheduled. The stop is looked at before every cycle, not only while waiting: a device that
// never catches up (a rig too heavy for the machine) would otherwise never see it, and quitting
// would hang. A runner abandoned inside a block leaves at once when its thread comes back.
void World::pacerLoop(Device* d, std::shared_ptr<CycleRunner> runner) {
  runner->tid = static_cast<pid_t>(::gettid());
  askForRealTime();
  // The first cycles are late by the time the World took to start its threads: lateness is
  // counted from the first wait on, once the device has kept time.
  bool keptTime = false;
  for (;;) {
    {
      std::lock_guard stop(d->pacerMutex);
      if (d->pacerStop) return;
    }
    {
      std::lock_guard guard(mutex_);
      if (!d->alive) return;
    }
    const Clock::HostNs now = Clock::nowNs();
    const Clock::HostNs due = nextCycleHost(*d);
    if (now >= due) {
      if (keptTime) noteLateness(*d, now - due, d->clock->sampleAt(now) - static_cast<double>(d->position));
      leaveOutBacklog(*d, now);
      applyDueEvents(now);
      if (!runCycle(*d, *runner)) return;
      continue;
    }
    keptTime = true;
    std::unique_lock lock(d->pacerMutex);
    const auto wait = std::min<std::chrono::nanoseconds>(Clock::realDuration(due - now), std::chrono::milliseconds(20));
    d->pacerWake.wait_for(lock, wait, [d] { return d->pacerStop; });
    if (d->pacerStop) return;
  }
}

// ---- One cycle ----

bool World::isMutedByTap(const Device& d, std::int32_t sourcePid) const {
  const ObjectID process = processIDLocked(sourcePid);
  for (const auto& [id, t] : taps_) {
    if (t->device != d.id || t->description.muteBehavior == TapMuteBehavior::unmuted) continue;
    const auto& excluded = t->description.excludedProcesses;
    if (std::find(excluded.begin(), excluded.end(), process) != excluded.end()) continue;
    if (t->description.muteBehavior == TapMuteBehavior::muted) return true;
    if (capturePermission_ != CapturePermission::granted) continue;
    for (const auto& [aid, a] : devices_) {
      if (!a->alive || !a->aggregate || std::find(a->taps.begin(), a->taps.end(), id) == a->taps.end()) continue;
      if (std::any_of(a->procs.begin(), a->procs.end(), [](const auto& p) { return p->started; })) return true;
    }
  }
  return false;
}

}  // namespace ambio::platform::hw
