#pragma once
// Records, codes and status values of the audio hardware call surface (AudioHardware.h).
// Everything here is plain data laid out the way the audio core reads it: objects addressed by
// 32-bit ids, properties by (selector, scope, element) four-character codes, variable-length
// records (buffer lists, channel layouts, stream usage) with a one-element trailing array whose
// byte size the caller computes with the record's sizeFor().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ambio::platform::hw {

using ObjectID = std::uint32_t;
using Status = std::int32_t;
// An I/O procedure's id; 0 is "no procedure".
using IOProcID = std::uint64_t;

// Four-character code packed big-endian, first character in the top byte: fourCC("dev#").
constexpr std::uint32_t fourCC(const char (&code)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}
// "dev#" back from a code, for messages and the rig file.
std::string fourCCText(std::uint32_t code);

inline constexpr ObjectID kUnknownObject = 0;
inline constexpr ObjectID kSystemObject = 1;

// ---- Status codes (signed 32-bit; 0 is success) ----
inline constexpr Status kNoError = 0;
inline constexpr Status kNotRunningError = static_cast<Status>(fourCC("stop"));
inline constexpr Status kUnspecifiedError = static_cast<Status>(fourCC("what"));
inline constexpr Status kUnknownPropertyError = static_cast<Status>(fourCC("who?"));
inline constexpr Status kBadPropertySizeError = static_cast<Status>(fourCC("!siz"));
inline constexpr Status kIllegalOperationError = static_cast<Status>(fourCC("nope"));
inline constexpr Status kBadObjectError = static_cast<Status>(fourCC("!obj"));
inline constexpr Status kBadDeviceError = static_cast<Status>(fourCC("!dev"));
inline constexpr Status kUnsupportedOperationError = static_cast<Status>(fourCC("unop"));
inline constexpr Status kUnsupportedFormatError = static_cast<Status>(fourCC("!dat"));
inline constexpr Status kPermissionDeniedError = static_cast<Status>(fourCC("!pem"));
inline constexpr Status kParamError = -50;

// ---- Property addresses ----
struct PropertyAddress {
  std::uint32_t selector = 0;
  std::uint32_t scope = 0;
  std::uint32_t element = 0;
  friend bool operator==(const PropertyAddress&, const PropertyAddress&) = default;
};

inline constexpr std::uint32_t kScopeGlobal = fourCC("glob");
inline constexpr std::uint32_t kScopeInput = fourCC("inpt");
inline constexpr std::uint32_t kScopeOutput = fourCC("outp");
inline constexpr std::uint32_t kScopeWildcard = fourCC("****");
inline constexpr std::uint32_t kSelectorWildcard = fourCC("****");
inline constexpr std::uint32_t kElementMain = 0;
inline constexpr std::uint32_t kElementWildcard = 0xFFFFFFFFu;

// System object (kSystemObject).
inline constexpr std::uint32_t kPropDevices = fourCC("dev#");               // ObjectID[]
inline constexpr std::uint32_t kPropDefaultOutputDevice = fourCC("dOut");   // ObjectID, settable
inline constexpr std::uint32_t kPropDefaultInputDevice = fourCC("dIn ");    // ObjectID, settable
inline constexpr std::uint32_t kPropTranslatePIDToProcess = fourCC("id2p"); // qualifier: int32 pid → ObjectID
inline constexpr std::uint32_t kPropProcessObjectList = fourCC("prs#");     // ObjectID[]
inline constexpr std::uint32_t kPropTapList = fourCC("tps#");               // ObjectID[]

// Every object.
inline constexpr std::uint32_t kPropName = fourCC("lnam");          // StringRef
inline constexpr std::uint32_t kPropElementName = fourCC("lchn");   // StringRef; element = channel (1-based)
inline constexpr std::uint32_t kPropClass = fourCC("clas");         // uint32 class code below
inline constexpr std::uint32_t kPropOwnedObjects = fourCC("ownd");  // ObjectID[]

// Devices.
inline constexpr std::uint32_t kPropDeviceUID = fourCC("uid ");                 // StringRef
inline constexpr std::uint32_t kPropTransportType = fourCC("tran");             // uint32 transport code
inline constexpr std::uint32_t kPropDeviceIsAlive = fourCC("livn");             // uint32 0/1
inline constexpr std::uint32_t kPropDeviceIsRunning = fourCC("goin");           // uint32 0/1
inline constexpr std::uint32_t kPropStreamConfiguration = fourCC("slay");       // BufferList, per scope
inline constexpr std::uint32_t kPropPreferredChannelLayout = fourCC("srnd");    // ChannelLayout, output scope, settable
inline constexpr std::uint32_t kPropPreferredStereoChannels = fourCC("dch2");   // uint32[2], output scope, settable
inline constexpr std::uint32_t kPropNominalSampleRate = fourCC("nsrt");         // double, settable
inline constexpr std::uint32_t kPropAvailableNominalRates = fourCC("nsr#");     // double[]
inline constexpr std::uint32_t kPropStreams = fourCC("stm#");                   // ObjectID[], per scope
inline constexpr std::uint32_t kPropLatency = fourCC("ltnc");                   // uint32 frames (device per scope; stream global)
inline constexpr std::uint32_t kPropSafetyOffset = fourCC("saft");              // uint32 frames, per scope
inline constexpr std::uint32_t kPropBufferFrameSize = fourCC("fsiz");           // uint32 frames
inline constexpr std::uint32_t kPropIOProcStreamUsage = fourCC("suse");         // StreamUsage, per scope, in/out

// Streams.
inline constexpr std::uint32_t kPropStreamDirection = fourCC("sdir");           // uint32: 0 output, 1 input
inline constexpr std::uint32_t kPropStreamStartingChannel = fourCC("schn");     // uint32, 1-based

// Processes.
inline constexpr std::uint32_t kPropProcessPID = fourCC("ppid");                // int32
inline constexpr std::uint32_t kPropProcessBundleID = fourCC("pbid");           // StringRef
inline constexpr std::uint32_t kPropProcessIsRunningOutput = fourCC("orip");    // uint32 0/1
inline constexpr std::uint32_t kPropProcessIsRunningInput = fourCC("irip");     // uint32 0/1
inline constexpr std::uint32_t kPropProcessDevices = fourCC("pdv#");            // ObjectID[], per scope

// Taps.
inline constexpr std::uint32_t kPropTapUID = fourCC("tuid");                    // StringRef

// Object classes (kPropClass).
inline constexpr std::uint32_t kClassSystem = fourCC("asys");
inline constexpr std::uint32_t kClassDevice = fourCC("adev");
inline constexpr std::uint32_t kClassAggregateDevice = fourCC("aagg");
inline constexpr std::uint32_t kClassStream = fourCC("astr");
inline constexpr std::uint32_t kClassProcess = fourCC("clnt");
inline constexpr std::uint32_t kClassTap = fourCC("tcls");

// Transport codes (kPropTransportType).
inline constexpr std::uint32_t kTransportBuiltIn = fourCC("bltn");
inline constexpr std::uint32_t kTransportUSB = fourCC("usb ");
inline constexpr std::uint32_t kTransportPCI = fourCC("pci ");
inline constexpr std::uint32_t kTransportThunderbolt = fourCC("thun");
inline constexpr std::uint32_t kTransportBluetooth = fourCC("blue");
inline constexpr std::uint32_t kTransportHDMI = fourCC("hdmi");
inline constexpr std::uint32_t kTransportVirtual = fourCC("virt");
inline constexpr std::uint32_t kTransportAggregate = fourCC("grup");

// Spatial-audio content type for audiovisual content.
inline constexpr std::uint32_t kSpatialContentAudiovisual = fourCC("moov");

// ---- String properties ----
// A string property's data is one StringRef (8 bytes). The string belongs to the hardware and
// lives as long as the process; copy it, never free it. A null StringRef is "no string".
using StringRef = const std::string*;

// ---- Buffer lists (interleaved 32-bit float, one buffer per stream) ----
struct AudioBuffer {
  std::uint32_t numberChannels = 0;
  std::uint32_t dataByteSize = 0;
  void* data = nullptr;  // null for a stream that is switched off (and in 'slay' reads)
};

struct BufferList {
  std::uint32_t numberBuffers = 0;
  AudioBuffer buffers[1];

  static constexpr std::size_t sizeFor(std::size_t buffers) {
    return offsetof(BufferList, buffers) + sizeof(AudioBuffer) * (buffers > 0 ? buffers : 1);
  }
};

// ---- Channel layouts ----
inline constexpr std::uint32_t kLayoutTagUseChannelDescriptions = 0;
inline constexpr std::uint32_t kLayoutTagStereo = (101u << 16) | 2u;
inline constexpr std::uint32_t kChannelLabelUnknown = 0xFFFFFFFFu;

struct ChannelDescription {
  std::uint32_t label = kChannelLabelUnknown;
  std::uint32_t flags = 0;
  float coordinates[3] = {0, 0, 0};
};
static_assert(sizeof(ChannelDescription) == 20);

struct ChannelLayout {
  std::uint32_t tag = kLayoutTagUseChannelDescriptions;
  std::uint32_t bitmap = 0;
  std::uint32_t numberDescriptions = 0;
  ChannelDescription descriptions[1];

  // 12-byte header plus the descriptions, never less than one description: 32 + 20·max(N−1, 0).
  static constexpr std::size_t sizeFor(std::size_t descriptions) {
    return offsetof(ChannelLayout, descriptions) + sizeof(ChannelDescription) * (descriptions > 0 ? descriptions : 1);
  }
};
static_assert(ChannelLayout::sizeFor(0) == 32 && ChannelLayout::sizeFor(1) == 32 && ChannelLayout::sizeFor(8) == 172);

// ---- I/O procedure stream usage ('suse'); the caller fills ioProc before reading ----
struct StreamUsage {
  IOProcID ioProc = 0;
  std::uint32_t numberStreams = 0;
  std::uint32_t streamIsOn[1] = {1};

  static constexpr std::size_t sizeFor(std::size_t streams) {
    return offsetof(StreamUsage, streamIsOn) + sizeof(std::uint32_t) * (streams > 0 ? streams : 1);
  }
};

// ---- Time stamps ----
inline constexpr std::uint32_t kTimeStampSampleTimeValid = 1u << 0;
inline constexpr std::uint32_t kTimeStampHostTimeValid = 1u << 1;
inline constexpr std::uint32_t kTimeStampRateScalarValid = 1u << 2;

struct TimeStamp {
  double sampleTime = 0;         // device sample time (frames)
  std::uint64_t hostTime = 0;    // host time, nanoseconds of platform::Clock
  double rateScalar = 1.0;       // device rate / nominal rate
  std::uint32_t flags = 0;
};

// The I/O block: called on the device's own real-time thread once per cycle with the current
// time, the input buffers and their time, the output buffers (zeroed) and their time. Any of the
// buffer lists may be null when the device has no streams in that direction.
using IOBlock = std::function<void(const TimeStamp& now, const BufferList* input, const TimeStamp& inputTime,
                                   BufferList* output, const TimeStamp& outputTime)>;

// ---- Process taps ----
enum class TapMuteBehavior : std::int32_t { unmuted = 0, muted = 1, mutedWhenTapped = 2 };

struct TapDescription {
  std::string name;
  std::string uuid;                        // upper-case text; the aggregate's tap list names it
  std::vector<ObjectID> excludedProcesses; // taps every process but these
  std::string deviceUID;                   // the device whose output is tapped
  std::int32_t stream = 0;                 // index of the device's output stream
  bool isPrivate = true;
  TapMuteBehavior muteBehavior = TapMuteBehavior::unmuted;
};

// ---- Aggregate device description keys (a QVariantMap; the taps list holds QVariantMaps) ----
inline constexpr const char* kAggregateNameKey = "name";
inline constexpr const char* kAggregateUIDKey = "uid";
inline constexpr const char* kAggregateIsPrivateKey = "private";
inline constexpr const char* kAggregateTapAutoStartKey = "tapautostart";
inline constexpr const char* kAggregateTapListKey = "taps";
inline constexpr const char* kAggregateSubDeviceListKey = "subdevices";
inline constexpr const char* kSubTapUIDKey = "uid";
inline constexpr const char* kSubTapDriftCompensationKey = "drift";

// ---- Permissions ----
// System-audio recording: granted taps work; pending taps are created but deliver nothing and
// mute nothing; denied taps are refused with kPermissionDeniedError.
enum class CapturePermission { granted, pending, denied };
enum class MicAuthorization { notDetermined, restricted, denied, authorized };

// ---- Spatial-audio preferences ----
// The looked-up function fills a 28-byte record: maxChannels at byte 8, the source count at 12,
// up to three source ids at 16, 20 and 24. uid may be null.
using SpatialPreferencesFn = Status (*)(const char* uid, std::uint32_t contentType, void* record28);

}  // namespace ambio::platform::hw
