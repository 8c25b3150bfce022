#pragma once
// What answers the calls of AudioHardware.h: the virtual studio (World) or a real audio server.
// The process uses one backend at a time; the virtual World stays the default, so tests that
// install a World keep working without knowing about other backends.
#include <QVariantMap>
#include <functional>
#include <memory>

#include "platform/hardware/AudioHardware.h"
#include "platform/hardware/HardwareTypes.h"

namespace ambio::platform::hw {

class HardwareBackend {
 public:
  virtual ~HardwareBackend() = default;

  // The backend the free functions call: the installed one, else World::current().
  static std::shared_ptr<HardwareBackend> current();
  // Makes `backend` answer every call from now on; null goes back to World::current().
  static void install(std::shared_ptr<HardwareBackend> backend);

  // A short name for the status line ("Estudio virtual", "PipeWire").
  virtual const char* displayName() const = 0;

  virtual Status getPropertyDataSize(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                                     const void* qualifier, std::uint32_t& outDataSize) = 0;
  virtual Status getPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                                 const void* qualifier, std::uint32_t& ioDataSize, void* outData) = 0;
  virtual Status setPropertyData(ObjectID object, const PropertyAddress& address, std::uint32_t qualifierSize,
                                 const void* qualifier, std::uint32_t dataSize, const void* data) = 0;
  virtual bool hasProperty(ObjectID object, const PropertyAddress& address) = 0;
  virtual Status addPropertyListener(ObjectID object, const PropertyAddress& address, QObject* context,
                                     ListenerHandler handler, ListenerToken* outToken) = 0;
  virtual Status removePropertyListener(ListenerToken token) = 0;

  virtual Status createIOProc(ObjectID device, IOBlock block, IOProcID& outProc) = 0;
  virtual Status destroyIOProc(ObjectID device, IOProcID proc) = 0;
  virtual Status startDevice(ObjectID device, IOProcID proc) = 0;
  virtual Status stopDevice(ObjectID device, IOProcID proc) = 0;
  virtual Status translateTime(ObjectID device, const TimeStamp& in, TimeStamp& out) = 0;
  virtual Status getCurrentTime(ObjectID device, TimeStamp& out) = 0;
  // See hw::abandonStuckCycle. A backend that cannot run a device's cycles from a fresh thread
  // answers kUnsupportedOperationError.
  virtual Status abandonStuckCycle(ObjectID device, IOProcID proc, double outputSampleTime);

  virtual Status createProcessTap(const TapDescription& description, ObjectID& outTap) = 0;
  virtual Status destroyProcessTap(ObjectID tap) = 0;
  virtual Status createAggregateDevice(const QVariantMap& description, ObjectID& outDevice) = 0;
  virtual Status destroyAggregateDevice(ObjectID device) = 0;

  virtual CapturePermission capturePermission() const = 0;
  virtual MicAuthorization micAuthorizationStatus() const = 0;
  virtual void requestMicAccess(std::function<void(bool granted)> done) = 0;
  virtual bool hasSpatialFunction() const = 0;
  virtual Status spatialPreferences(const char* uid, std::uint32_t contentType, void* record28) = 0;
};

}  // namespace ambio::platform::hw
