#include "platform/hardware/AudioHardware.h"

#include "platform/hardware/World.h"

namespace ambio::platform::hw {

Status getPropertyDataSize(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                           const void* qualifier, std::uint32_t& outDataSize) {
  return World::current()->getPropertyDataSize(object, address, qualifierSize, qualifier, outDataSize);
}

Status getPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                       const void* qualifier, std::uint32_t& ioDataSize, void* outData) {
  return World::current()->getPropertyData(object, address, qualifierSize, qualifier, ioDataSize, outData);
}

Status setPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                       const void* qualifier, std::uint32_t dataSize, const void* data) {
  return World::current()->setPropertyData(object, address, qualifierSize, qualifier, dataSize, data);
}

bool hasProperty(ObjectID object, const PropertyAddress& address) {
  return World::current()->hasProperty(object, address);
}

Status addPropertyListener(ObjectID object, const PropertyAddress& address, QObject* context, ListenerHandler handler,
                           ListenerToken* outToken) {
  return World::current()->addPropertyListener(object, address, context, std::move(handler), outToken);
}

Status removePropertyListener(ListenerToken token) { return World::current()->removePropertyListener(token); }

Status createIOProc(ObjectID device, IOBlock block, IOProcID& outProc) {
  return World::current()->createIOProc(device, std::move(block), outProc);
}

Status destroyIOProc(ObjectID device, IOProcID proc) { return World::current()->destroyIOProc(device, proc); }
Status startDevice(ObjectID device, IOProcID proc) { return World::current()->startDevice(device, proc); }
Status stopDevice(ObjectID device, IOProcID proc) { return World::current()->stopDevice(device, proc); }

Status translateTime(ObjectID device, const TimeStamp& in, TimeStamp& out) {
  return World::current()->translateTime(device, in, out);
}

Status getCurrentTime(ObjectID device, TimeStamp& out) { return World::current()->getCurrentTime(device, out); }

Status createProcessTap(const TapDescription& description, ObjectID& outTap) {
  return World::current()->createProcessTap(description, outTap);
}

Status destroyProcessTap(ObjectID tap) { return World::current()->destroyProcessTap(tap); }

Status createAggregateDevice(const QVariantMap& description, ObjectID& outDevice) {
  return World::current()->createAggregateDevice(description, outDevice);
}

Status destroyAggregateDevice(ObjectID device) { return World::current()->destroyAggregateDevice(device); }

CapturePermission capturePermission() { return World::current()->capturePermission(); }
MicAuthorization micAuthorizationStatus() { return World::current()->micAuthorizationStatus(); }
void requestMicAccess(std::function<void(bool granted)> done) { World::current()->requestMicAccess(std::move(done)); }

namespace {

Status spatialPreferences(const char* uid, std::uint32_t contentType, void* record28) {
  return World::current()->spatialPreferences(uid, contentType, record28);
}

}  // namespace

SpatialPreferencesFn lookupSpatialPreferences() {
  return World::current()->hasSpatialFunction() ? &spatialPreferences : nullptr;
}

}  // namespace ambio::platform::hw
