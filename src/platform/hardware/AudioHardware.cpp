/*
 * Free functions through which callers reach the audio hardware, whichever backend is installed.
 * Each one asks HardwareBackend for the current backend at the moment of the call and passes its
 * arguments and the result through unchanged. No state is kept here, so a call made after another
 * backend is installed goes to that one.
 */
#include "platform/hardware/AudioHardware.h"

#include "platform/hardware/HardwareBackend.h"

namespace ambio::platform::hw {

Status getPropertyDataSize(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                           const void* qualifier, std::uint32_t& outDataSize) {
  // Nothing ties this answer to a later getPropertyData: they are two separate calls, and each
  // looks up the backend anew.
  return HardwareBackend::current()->getPropertyDataSize(object, address, qualifierSize, qualifier, outDataSize);
}

Status getPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                       const void* qualifier, std::uint32_t& ioDataSize, void* outData) {
  // ioDataSize travels by reference, so whatever the backend writes there reaches the caller even
  // when the status reports a failure.
  return HardwareBackend::current()->getPropertyData(object, address, qualifierSize, qualifier, ioDataSize, outData);
}

Status setPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                       const void* qualifier, std::uint32_t dataSize, const void* data) {
  return HardwareBackend::current()->setPropertyData(object, address, qualifierSize, qualifier, dataSize, data);
}

bool hasProperty(ObjectID object, const PropertyAddress& address) {
  return HardwareBackend::current()->hasProperty(object, address);
}

Status addPropertyListener(ObjectID object, const PropertyAddress& address, QObject* context, ListenerHandler handler,
                           ListenerToken* outToken) {
  // The handler is moved on, while outToken is passed as it came, null included; the backend has
  // to deal with both.
  return HardwareBackend::current()->addPropertyListener(object, address, context, std::move(handler), outToken);
}

Status removePropertyListener(ListenerToken token) { return HardwareBackend::current()->removePropertyListener(token); }

Status createIOProc(ObjectID device, IOBlock block, IOProcID& outProc) {
  // The block is taken by value and moved on, so this layer keeps no copy of it once the call
  // returns.
  return HardwareBackend::current()->createIOProc(device, std::move(block), outProc);
}

Status destroyIOProc(ObjectID device, IOProcID proc) { return HardwareBackend::current()->destroyIOProc(device, proc); }
Status startDevice(ObjectID device, IOProcID proc) { return HardwareBackend::current()->startDevice(device, proc); }
Status stopDevice(ObjectID device, IOProcID proc) { return HardwareBackend::current()->stopDevice(device, proc); }
Status abandonStuckCycle(ObjectID device, IOProcID proc, double outputSampleTime) {
  return HardwareBackend::current()->abandonStuckCycle(device, proc, outputSampleTime);
}

Status translateTime(ObjectID device, const TimeStamp& in, TimeStamp& out) {
  return HardwareBackend::current()->translateTime(device, in, out);
}

Status getCurrentTime(ObjectID device, TimeStamp& out) { return HardwareBackend::current()->getCurrentTime(device, out); }

Status createProcessTap(const TapDescription& description, ObjectID& outTap) {
  return HardwareBackend::current()->createProcessTap(description, outTap);
}

Status destroyProcessTap(ObjectID tap) { return HardwareBackend::current()->destroyProcessTap(tap); }

Status createAggregateDevice(const QVariantMap& description, ObjectID& outDevice) {
  return HardwareBackend::current()->createAggregateDevice(description, outDevice);
}

Status destroyAggregateDevice(ObjectID device) { return HardwareBackend::current()->destroyAggregateDevice(device); }

CapturePermission capturePermission() { return HardwareBackend::current()->capturePermission(); }
MicAuthorization micAuthorizationStatus() { return HardwareBackend::current()->micAuthorizationStatus(); }
// Nothing here calls done; whether, when and on which thread it runs is up to the backend.
void requestMicAccess(std::function<void(bool granted)> done) { HardwareBackend::current()->requestMicAccess(std::move(done)); }

namespace {

// A plain function rather than a capturing lambda, so that its address can be handed out as a
// function pointer. It looks up the backend when called, not when the pointer was obtained.
Status spatialPreferences(const char* uid, std::uint32_t contentType, void* record28) {
  return HardwareBackend::current()->spatialPreferences(uid, contentType, record28);
}

}  // namespace

// Null tells the caller that the current backend lacks this function. The answer holds for the
// backend installed at the time of the lookup: a pointer kept across a change of backend calls the
// new one without asking again whether it has the function.
SpatialPreferencesFn lookupSpatialPreferences() {
  return HardwareBackend::current()->hasSpatialFunction() ? &spatialPreferences : nullptr;
}

}  // namespace ambio::platform::hw
