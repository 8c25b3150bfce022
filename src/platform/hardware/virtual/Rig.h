#pragma once
// A rig: the description of one virtual studio — devices, the programme other applications
// play, the room between speakers and microphone, permissions and faults. Read from a JSON
// rig file (docs/virtual-hardware.md describes the format) or taken from the built-in default.
// Plain data; World builds its objects from it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/hardware/HardwareTypes.h"

namespace ambio::platform::hw {

struct Rig {
  struct Direction {
    std::vector<int> streams;          // channels per stream, in order
    std::uint32_t latencyFrames = 0;   // the device's own latency in this scope
    std::uint32_t streamLatencyFrames = 0;  // latency of every stream of this scope
    // One entry per channel; an empty optional is a name that cannot be read.
    std::vector<std::optional<std::string>> channelNames;
    int channels() const;
  };

  struct Spatial {
    std::uint32_t maxChannels = 0;
    std::vector<std::uint32_t> sources;
  };

  enum class RateChange { accept, refuse, late };

  struct Device {
    std::string uid;
    std::optional<std::string> name;   // none: the name cannot be read
    std::uint32_t transport = kTransportUSB;
    double sampleRate = 48000;
    std::vector<double> availableRates;
    RateChange rateChange = RateChange::accept;
    double rateChangeDelayMs = 0;      // for RateChange::late
    double ppm = 0;                    // clock drift against the host clock
    double offsetFrames = 0;           // sample time when the World switches its devices on
    std::uint32_t bufferFrames = 512;
    Direction output;
    Direction input;
    // Preferred output layout: channel labels (empty: the layout is a stereo tag only).
    std::vector<std::uint32_t> layout;
    std::optional<std::array<std::uint32_t, 2>> stereoPair;
    std::optional<Spatial> spatial;    // none: the spatial query fails for this device
  };

  enum class SourceKind { programme, pinkNoise, tone, silence };

  // Another application playing to a device.
  struct Source {
    std::string name;
    std::int32_t pid = 0;
    std::string device;                // UID; empty: follows the system default output
    SourceKind kind = SourceKind::programme;
    double levelDb = -20;
    double frequencyHz = 1000;         // tone
    std::vector<int> channels;         // 1-based output channels; empty: 1 and 2
    bool playing = true;
  };

  struct Section {                     // one parametric section of a colouring
    enum class Type { peak, lowShelf, highShelf, lowPass, highPass } type = Type::peak;
    double frequencyHz = 1000;
    double gainDb = 0;
    double q = 0.707;
  };

  struct Reflection {
    double extraDistanceM = 0;         // path length beyond the direct path
    double gainDb = -6;                // relative to the direct sound
    bool invert = false;
  };

  struct Speaker {
    int channel = 1;                   // 1-based physical output channel
    double distanceM = 2;
    double gainDb = 0;
    bool invert = false;
    double lowPassHz = 0;              // 0: full range (a subwoofer gets ~100 Hz)
    std::vector<Section> colouring;
    std::vector<Reflection> reflections;
  };

  struct Room {
    std::string output;                // UID of the interface whose outputs feed the speakers
    std::string microphone;            // UID of the microphone's device
    int microphoneChannel = 1;         // 1-based input channel of that device
    double noiseDb = -90;              // background noise at the microphone, dBFS RMS
    std::vector<Section> modes;        // colouring shared by every speaker (room modes, tilt)
    std::vector<Speaker> speakers;
  };

  enum class FaultKind { deadChannel, swapChannels, vanish, microphoneStops, status };

  struct Fault {
    FaultKind kind = FaultKind::status;
    std::string device;                // UID ("" = any, for status faults)
    std::vector<int> channels;         // deadChannel: one; swapChannels: two (1-based)
    double atSeconds = -1;             // vanish / microphoneStops: host time; <0 = at once
    std::string call;                  // status: "get", "set", "size", "createIOProc", "start",
                                       // "stop", "createProcessTap", "createAggregateDevice", ...
    std::uint32_t selector = 0;        // status: 0 = any selector
    Status status = kUnspecifiedError;
    int count = -1;                    // status: how many calls fail (<0: all)
  };

  std::string name;
  std::vector<Device> devices;
  std::string defaultOutput;           // UID
  std::string defaultInput;            // UID
  std::vector<Source> sources;
  std::optional<Room> room;
  CapturePermission capturePermission = CapturePermission::granted;
  MicAuthorization micAuthorization = MicAuthorization::authorized;
  bool micRequestAnswer = true;        // what the user answers when asked
  bool spatialFunction = true;         // the platform has the spatial-audio function
  std::vector<Fault> faults;

  // Throws std::runtime_error with a readable message on malformed input.
  static Rig fromJson(const std::string& json);
  static Rig fromFile(const std::string& path);
  // The built-in home studio.
  static Rig defaultRig();
  static const char* defaultRigJson();
  // AMBIO_RIG when set (a path), else the default rig.
  static Rig fromEnvironment();
};

}  // namespace ambio::platform::hw
