#pragma once
// The audio hardware call surface the audio core uses: property reads and writes, listeners,
// I/O procedures, device start and stop, time translation, process taps, aggregate devices,
// permissions and the spatial-audio lookup. Every call goes to the process-wide current
// backend (HardwareBackend::current(): the virtual World unless a real audio server is installed)
// and reports failure as a status code, never by throwing.
//
// Threads: every call may be made from any thread, except that nothing may be called while
// holding a lock that an I/O block also takes. stopDevice and destroyIOProc are synchronous:
// once they return, the block never runs again (when called from inside the block itself, the
// current cycle finishes and no further one starts).
#include <QVariantMap>
#include <functional>

#include "platform/hardware/HardwareTypes.h"

class QObject;

namespace ambio::platform::hw {

// ---- Properties ----
Status getPropertyDataSize(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                           const void* qualifier, std::uint32_t& outDataSize);
// ioDataSize: in, the room in data; out, the bytes written. Reading into too small a buffer
// writes what fits for arrays and fails with kBadPropertySizeError for fixed-size values.
Status getPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                       const void* qualifier, std::uint32_t& ioDataSize, void* outData);
Status setPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                       const void* qualifier, std::uint32_t dataSize, const void* data);
bool hasProperty(ObjectID object, const PropertyAddress& address);

// ---- Listeners ----
// The handler is posted to the main thread's event loop each time the property changes; it is
// never called inline by the changing call. `context`, when given, is an object of the main
// thread: once it has been destroyed, the listener is never called again.
using ListenerHandler = std::function<void()>;
using ListenerToken = std::uint64_t;
Status addPropertyListener(ObjectID object, const PropertyAddress& address, QObject* context,
                           ListenerHandler handler, ListenerToken* outToken = nullptr);
Status removePropertyListener(ListenerToken token);

// ---- I/O procedures ----
Status createIOProc(ObjectID device, IOBlock block, IOProcID& outProc);
Status destroyIOProc(ObjectID device, IOProcID proc);
Status startDevice(ObjectID device, IOProcID proc);
Status stopDevice(ObjectID device, IOProcID proc);
// The thread running the device's cycle is stuck inside this procedure's block, in the cycle
// whose output time stamp reads `outputSampleTime` (a plug-in that never returns): the device
// goes on with its cycles from a fresh thread, without waiting for the stuck one, which drops to
// the lowest scheduling class (SCHED_IDLE). When the stuck thread comes back from the block it
// touches nothing of the device and calls no block again; stopDevice and destroyIOProc never
// wait for it. kIllegalOperationError when the thread is no longer inside that call (it came
// back); kUnsupportedOperationError when the backend cannot take the cycles over.
Status abandonStuckCycle(ObjectID device, IOProcID proc, double outputSampleTime);

// Converts between host time and the device's sample time. `in` must carry a valid host or
// sample time; `out.flags` says what to fill (sample time, host time, rate scalar).
Status translateTime(ObjectID device, const TimeStamp& in, TimeStamp& out);
// The device's current time (sample time and host time).
Status getCurrentTime(ObjectID device, TimeStamp& out);

// ---- Process taps and aggregate devices ----
Status createProcessTap(const TapDescription& description, ObjectID& outTap);
Status destroyProcessTap(ObjectID tap);
// Keys: kAggregateNameKey, kAggregateUIDKey, kAggregateIsPrivateKey, kAggregateTapAutoStartKey,
// kAggregateTapListKey (a QVariantList of QVariantMaps with kSubTapUIDKey and
// kSubTapDriftCompensationKey).
Status createAggregateDevice(const QVariantMap& description, ObjectID& outDevice);
Status destroyAggregateDevice(ObjectID device);

// ---- Permissions ----
CapturePermission capturePermission();
MicAuthorization micAuthorizationStatus();
// Asks the user once; `done` runs on another thread with the answer. When the status is
// already decided, `done` gets whether it is authorized.
void requestMicAccess(std::function<void(bool granted)> done);

// ---- Spatial audio ----
// The platform function, looked up at run time; null when this system lacks it.
SpatialPreferencesFn lookupSpatialPreferences();

}  // namespace ambio::platform::hw
