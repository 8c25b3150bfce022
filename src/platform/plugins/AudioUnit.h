#pragma once
// One instantiated effect, in process: maximum frames, bus formats, render resources, a render
// call that pulls its input through a callback, control parameters, the full state and whether
// it has an editor of its own. Backed by an LV2 plug-in instance.
//
// Threads: everything but render() runs off the real-time thread and is not called
// concurrently on one unit. render() runs on the real-time thread, only between
// allocateRenderResources() and deallocateRenderResources(); it allocates nothing and takes no
// lock. setParameter() may be called from any thread while the unit renders.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/defaults/DefaultsValue.h"
#include "platform/plugins/AudioComponent.h"

namespace ambio::platform {

// A failed instantiation or preparation, with the sentence the user is shown.
class AudioUnitError : public std::runtime_error {
 public:
  AudioUnitError(std::int32_t status, const std::string& localizedDescription)
      : std::runtime_error(localizedDescription), status_(status) {}
  std::int32_t status() const { return status_; }
  std::string localizedDescription() const { return what(); }

 private:
  std::int32_t status_;
};

// Status codes returned by render() and carried by AudioUnitError.
enum AudioUnitStatus : std::int32_t {
  kAudioUnitNoError = 0,
  kAudioUnitErrComponentMissing = -3000,
  kAudioUnitErrInstantiationFailed = -3001,
  kAudioUnitErrUninitialized = -10867,
  kAudioUnitErrInvalidElement = -10877,
  kAudioUnitErrTooManyFrames = -10874,
  kAudioUnitErrFormatNotSupported = -10868,
};

// Deinterleaved 32-bit float samples at a sample rate.
struct StreamFormat {
  double sampleRate = 48000;
  std::uint32_t channels = 1;
};

struct AudioBuffer {
  std::uint32_t numberChannels = 1;
  std::uint32_t dataByteSize = 0;
  float* data = nullptr;  // none asks the unit to supply its own buffer
};

// A list of buffers whose storage belongs to the caller.
struct AudioBufferList {
  std::uint32_t numberBuffers = 0;
  AudioBuffer* buffers = nullptr;
};

inline constexpr std::uint32_t kAudioTimeStampSampleTimeValid = 1;

struct AudioTimeStamp {
  double sampleTime = 0;
  std::uint64_t hostTime = 0;
  double rateScalar = 0;
  std::uint32_t flags = 0;
};

// Called by the unit from inside render() to fill its input buffers. Set each buffer's data
// (or leave it none for silence) and return 0, or return an error to fail the render.
struct PullInputBlock {
  std::int32_t (*call)(void* context, std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                       std::uint32_t frames, std::int32_t bus, AudioBufferList* input) = nullptr;
  void* context = nullptr;
};

class AudioUnit;

// The render entry point, taken once and called on the real-time thread.
struct RenderBlock {
  AudioUnit* unit = nullptr;
  std::int32_t operator()(std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp, std::uint32_t frames,
                          std::int32_t outputBus, AudioBufferList* output, const PullInputBlock& pull) const;
};

class AudioUnit {
 public:
  // Creates the component with these codes in process, for the given sample rate; cycleFrames,
  // the device's cycle, is announced as the nominal block length (the maximum stays 4096).
  // Throws AudioUnitError when it is not installed or cannot be created. crashLabel, when not
  // empty, names the unit to PluginCrashTrap whenever a thread runs the plug-in's code.
  static std::unique_ptr<AudioUnit> instantiate(const ComponentDescription& description, double sampleRate,
                                                std::uint32_t cycleFrames = 512, std::string crashLabel = {});
  ~AudioUnit();
  AudioUnit(const AudioUnit&) = delete;
  AudioUnit& operator=(const AudioUnit&) = delete;

  const AudioComponent& component() const;

  // At most the host's limit of 4096, and only while no render resources are allocated.
  bool setMaximumFramesToRender(std::uint32_t frames);
  std::uint32_t maximumFramesToRender() const;

  std::uint32_t inputBusCount() const;
  // A format is accepted when its channel count is the plug-in's own and its rate the one the
  // unit was created for.
  bool setInputFormat(const StreamFormat& format);
  bool setOutputFormat(const StreamFormat& format);
  StreamFormat inputFormat() const;
  StreamFormat outputFormat() const;

  // Throws AudioUnitError on failure.
  void allocateRenderResources();
  void deallocateRenderResources();
  bool renderResourcesAllocated() const;

  RenderBlock renderBlock() { return RenderBlock{this}; }
  std::int32_t render(std::uint32_t* actionFlags, const AudioTimeStamp* timeStamp, std::uint32_t frames,
                      std::int32_t outputBus, AudioBufferList* output, const PullInputBlock& pull);

  // Control inputs by port symbol; an unknown symbol does nothing or reads nothing.
  bool setParameter(const std::string& symbol, float value);
  std::optional<float> parameter(const std::string& symbol) const;
  // A control output's value as of the last render; none for an unknown symbol.
  std::optional<float> output(const std::string& symbol) const;

  // The full state, a dictionary: the three codes, the plug-in URI and the plug-in's LV2 state
  // as text. Nothing when the plug-in's state cannot be taken.
  std::optional<DefaultsValue> fullState();
  // Restores a state taken by fullState(). State of another plug-in, oversized or unreadable
  // state is ignored. File paths the plug-in maps are kept inside its files folder.
  void setFullState(const DefaultsValue& state);

  // Whether the plug-in has a user interface this host can embed in its editor window: an
  // X11 interface, on the X11 window system.
  bool hasEditor() const;

  // What an embedded editor needs (main thread).
  struct EditorUi {
    std::string uri, typeUri, bundlePath, binaryPath;
  };
  std::optional<EditorUi> x11Ui() const;
  std::optional<std::uint32_t> portIndex(const std::string& symbol) const;
  // Control inputs by port index; other ports are left alone.
  void setControl(std::uint32_t portIndex, float value);
  std::vector<std::pair<std::uint32_t, float>> controlInputs() const;
  // Control outputs by port index, as of the last render (any thread).
  std::vector<std::pair<std::uint32_t, float>> controlOutputs() const;
  void* pluginHandle() const;  // the plug-in's own instance, for interfaces that ask for it

  // A control port as its description gives it, for an editor of the parameters (main thread).
  struct ControlPort {
    std::uint32_t index = 0;
    std::string symbol, name;
    bool output = false;
    float minimum = 0, maximum = 1, defaultValue = 0;
    bool toggled = false, integer = false, enumeration = false, logarithmic = false;
    std::vector<std::pair<std::string, float>> scalePoints;  // label and value, by value
  };
  std::vector<ControlPort> controlPorts() const;

  // A file the plug-in takes as a parameter (an impulse response, say): a patch:writable
  // property whose range is atom:Path, set through the plug-in's control atom input.
  struct FileParameter {
    std::string uri, label;
  };
  std::vector<FileParameter> fileParameters() const;
  // Copies the file into the plug-in's files folder (so that a saved state keeps it) and sends
  // the plug-in a patch:Set of the copy's path. False when the file cannot be copied or the
  // plug-in has no atom input to take it.
  bool setFileParameter(const std::string& propertyUri, const std::string& file);

  // Messages other than single floats from an editor (an atom event for an atom input, such
  // as a file to load) reach the plug-in at the start of a later cycle. False when the port is
  // no atom input or there is no room.
  bool sendEvent(std::uint32_t portIndex, std::uint32_t size, const void* atom);
  // Events the plug-in wrote to its atom outputs, oldest first, for an editor: calls fn with the
  // port index and the atom (header and body). Main thread.
  void takeEvents(const std::function<void(std::uint32_t port, std::uint32_t size, const void* atom)>& fn);

  struct Impl;

 private:
  explicit AudioUnit(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The longest LV2 state text accepted in a full state.
inline constexpr std::size_t kMaxStateTextBytes = 4u << 20;

}  // namespace ambio::platform
