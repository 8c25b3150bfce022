// The system-audio capture's set-up, teardown and watchdog, run on the capture queue
// "ambio.capture". The capture callback (captureIn) is real-time code and lives in
// OutputEngineRender.cpp.
//
// Every piece of work here carries the start generation it was queued for and gives up when a
// newer start or a stop has come in; a state it writes is written only while its generation is
// still current, so a slow set-up of an earlier start never overwrites a newer start's state.
#include <QCoreApplication>
#include <QUuid>
#include <algorithm>
#include <mutex>
#include <unistd.h>

#include "audio/devices/HAL.h"
#include "audio/engine/OutputEngine.h"

namespace ambio {

namespace {

// Checks are one second apart, in nanoseconds.
constexpr platform::Clock::HostNs kWatchIntervalNs = 1'000'000'000;
// Compared with a strict "greater than": stuck checks 1 to 4 are tolerated and the fifth in a row
// fails the capture, so after about five seconds.
constexpr int kStuckChecksBeforeFailing = 4;

std::string statusText(hw::Status status) { return std::to_string(static_cast<std::int32_t>(status)); }

std::string upperUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

// Each call yields a new UID, so a device being created never shares one with a capture still
// going away. Without an organisation domain the prefix is "ambio".
std::string captureDeviceUID() {
  std::string bundle = QCoreApplication::organizationDomain().isEmpty()
                           ? std::string()
                           : QCoreApplication::organizationDomain().toStdString();
  if (bundle.empty()) bundle = "ambio";
  return bundle + ".capture." + upperUuid();
}

// Empty when the read fails, so callers can tell a failure from a genuine 0.
std::optional<std::int32_t> readInt32(hw::ObjectID object, std::uint32_t selector) {
  std::int32_t value = 0;
  std::uint32_t size = sizeof value;
  if (hw::getPropertyData(object, HAL::address(selector), 0, nullptr, size, &value) != hw::kNoError) return {};
  return value;
}

// Returns 0 when the lookup fails; setupCapture refuses to go on with that.
hw::ObjectID ownProcessObject() {
  const auto pid = static_cast<std::int32_t>(::getpid());
  hw::ObjectID process = 0;
  std::uint32_t size = sizeof process;
  if (hw::getPropertyData(hw::kSystemObject, HAL::address(hw::kPropTranslatePIDToProcess), sizeof pid, &pid, size,
                          &process) != hw::kNoError)
    return 0;
  return process;
}

}  // namespace

// Compares and writes under one hold of `lock_`, so setCaptureState runs with that lock already
// held. False means the generation was stale and nothing was written.
bool OutputEngine::setCaptureStateIfCurrent(std::int64_t forGeneration, CaptureState state) {
  std::lock_guard guard(lock_);
  if (generation_ != forGeneration) return false;
  setCaptureState(std::move(state));
  return true;
}

// Builds in dependency order: tap, aggregate device around it, IO proc, start. Each id goes into
// its member as soon as it exists, so teardownCapture can release a half-built capture from any
// exit.
void OutputEngine::setupCapture(const std::string& uid, std::int64_t startGeneration) {
  teardownCapture();
  if (generation() != startGeneration) return;  // a newer start or a stop came in between
  // Releases what was built in every case, but reports the failure only if this start is still the
  // current one.
  auto fail = [&](std::string message) {
    teardownCapture();
    setCaptureStateIfCurrent(startGeneration, CaptureState::failed(std::move(message)));
  };

  const hw::ObjectID self = ownProcessObject();
  if (self == 0) return fail("No se pudo identificar el proceso de Tessaro Ambio");

  hw::TapDescription tap;
  tap.name = "Tessaro Ambio";
  tap.uuid = upperUuid();
  // Our own process stays out of the tap: otherwise the rendered sound would be captured again and
  // fed back, and muted as well.
  tap.excludedProcesses = {self};
  tap.deviceUID = uid;
  tap.stream = 0;
  tap.isPrivate = true;
  // Silences the programs' direct sound while the tap is being read, so they are not heard twice,
  // once directly and once through the engine.
  tap.muteBehavior = hw::TapMuteBehavior::mutedWhenTapped;
  hw::ObjectID tapID = 0;
  const hw::Status tapStatus = hw::createProcessTap(tap, tapID);
  if (tapStatus != hw::kNoError || tapID == 0)
    return fail("macOS no permitió capturar el audio del sistema (" + statusText(tapStatus) +
                "). Ajustes del Sistema → Privacidad y seguridad → Grabación de pantalla y audio del sistema → "
                "activa Tessaro Ambio.");
  // Stored before the generation check, so that the teardown on the next line finds the tap and
  // destroys it.
  tapID_ = tapID;
  if (generation() != startGeneration) return teardownCapture();

  const QVariantMap subTap{{hw::kSubTapUIDKey, QString::fromStdString(tap.uuid)},
                           {hw::kSubTapDriftCompensationKey, false}};
  const QVariantMap aggregate{{hw::kAggregateNameKey, QStringLiteral("Tessaro Ambio captura")},
                              {hw::kAggregateUIDKey, QString::fromStdString(captureDeviceUID())},
                              {hw::kAggregateIsPrivateKey, true},
                              {hw::kAggregateTapAutoStartKey, true},
                              {hw::kAggregateTapListKey, QVariantList{subTap}}};
  hw::ObjectID aggregateID = 0;
  const hw::Status aggStatus = hw::createAggregateDevice(aggregate, aggregateID);
  if (aggStatus != hw::kNoError || aggregateID == 0)
    return fail("No se pudo crear el dispositivo de captura (" + statusText(aggStatus) + ")");
  aggregateID_ = aggregateID;
  // Done before the IO proc exists, so no callback meets an unprepared ring. The clamp matches the
  // ring's frame slots, which hold kMaxChannels samples.
  resetCaptureRing(std::min<std::int64_t>(HAL::channelCount(aggregateID, hw::kScopeInput), kMaxChannels));

  hw::IOProcID proc = 0;
  const hw::Status procStatus = hw::createIOProc(
      aggregateID,
      [this](const hw::TimeStamp&, const hw::BufferList* input, const hw::TimeStamp&, hw::BufferList*,
             const hw::TimeStamp&) {
        if (input) captureIn(*input);
      },
      proc);
  if (procStatus != hw::kNoError || proc == 0)
    return fail("No se pudo abrir la captura (" + statusText(procStatus) + ")");
  // Stored before starting, so a failed start still destroys the proc.
  capProc_ = proc;
  const hw::Status started = hw::startDevice(aggregateID, proc);
  if (started != hw::kNoError) return fail("No se pudo iniciar la captura (" + statusText(started) + ")");

  // No success is reported here: a started device does not prove that audio arrives. The first
  // check, a second later, decides the state.
  watch(startGeneration, uid, 0, 0);
}

// Runs as a chain of one-shot tasks, each handing its call count and stuck count to the next.
// There is nothing to cancel: the chain ends by itself once the generation changes or the
// aggregate is gone.
void OutputEngine::watch(std::int64_t watchGeneration, const std::string& uid, std::int64_t lastCalls,
                         int stuckSeconds) {
  captureQueue_.asyncAfter(kWatchIntervalNs, [this, weak = std::weak_ptr<int>(alive_), watchGeneration, uid,
                                              lastCalls, stuckSeconds] {
    // The weak pointer must be tested first, since the other two conditions already read the
    // engine.
    if (weak.expired() || generation() != watchGeneration || aggregateID_ == 0) return;
    const std::int64_t calls = captureCalls();
    int stuck = 0;
    if (calls > lastCalls) {
      setCaptureStateIfCurrent(watchGeneration, CaptureState::active());
    } else if (othersPlaying(uid)) {
      // Counts consecutive checks only; progress, or nobody playing, puts it back to 0.
      stuck = stuckSeconds + 1;
      if (stuck > kStuckChecksBeforeFailing) {
        // Removing the tap also ends its muting, so the programs are heard directly again.
        teardownCapture();
        setCaptureStateIfCurrent(
            watchGeneration,
            CaptureState::failed("Las apps están sonando pero no llega su audio (¿permiso pendiente?). Acepta "
                                 "“Grabación de audio del sistema” para Tessaro Ambio y pulsa Reintentar. "
                                 "Mientras tanto, las apps suenan directas."));
        return;
      }
    } else if (stats().capture.kind() != CaptureState::Kind::active) {
      // Silence is no fault when nobody plays. A capture that was already active stays active
      // through such pauses.
      setCaptureStateIfCurrent(watchGeneration, CaptureState::waiting());
    }
    watch(watchGeneration, uid, calls, stuck);
  });
}

// False when the device is not found, so a missing output never counts towards a failure.
bool OutputEngine::othersPlaying(const std::string& uid) {
  const auto interface = HAL::deviceWithUID(QString::fromStdString(uid));
  if (!interface) return false;
  const auto ownPid = static_cast<std::int32_t>(::getpid());
  for (hw::ObjectID process : HAL::getIDs(hw::kSystemObject, HAL::address(hw::kPropProcessObjectList))) {
    const auto running = readInt32(process, hw::kPropProcessIsRunningOutput);
    if (!running || *running == 0) continue;
    // Our own output is excluded from the tap and would otherwise look like audio that fails to
    // arrive.
    if (readInt32(process, hw::kPropProcessPID) == ownPid) continue;
    const auto devices = HAL::getIDs(process, HAL::address(hw::kPropProcessDevices, hw::kScopeOutput));
    if (std::find(devices.begin(), devices.end(), *interface) != devices.end()) return true;
  }
  return false;
}

// Works after a partial set-up and when called twice, because each step checks its id and the ids
// are cleared. The order is the reverse of building: stop, proc, aggregate, then the tap it refers
// to.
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
  std::lock_guard guard(ringLock_);
  // With 0 channels readCapture returns early. Unprimed, it later waits for two cycles of audio
  // before playing, for example 1024 frames at 512 per cycle.
  capChannels_ = 0;
  capPrimed_ = false;
}

}  // namespace ambio
