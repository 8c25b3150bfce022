#pragma once
// One loaded effect bound to one plug-in slot. Created and prepared on a background thread,
// it holds its own audio buffers and processes one channel's signal in place inside the render
// cycle. The coordinator's plug-in table and the processing chains share it.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/plugins/PluginSlot.h"
#include "audio/render/RenderInsert.h"
#include "platform/plugins/AudioUnit.h"
#include "platform/sync/DeferredRelease.h"

namespace ambio {

// The render cycle reaches it as a RenderInsert; kMaxFrames is also the unit's maximum frames
// to render.
class PluginInstance : public RenderInsert {
 public:
  // A stored state larger than this is not read.
  static constexpr qsizetype kMaxSavedStateBytes = 4 << 20;
  // The nominal block length announced when the device's cycle is not known.
  static constexpr std::uint32_t kDefaultCycleFrames = 512;

  // Creates the slot's unit in process (announcing cycleFrames, the device's cycle, as its
  // nominal block length), sets its maximum frames, negotiates 1 then 2 channels, restores the
  // slot's state and allocates its render resources. Blocks: run it on a background thread
  // (platform::inBackground). Throws platform::AudioUnitError.
  static std::shared_ptr<PluginInstance> load(const PluginSlot& slot, double sampleRate,
                                              std::uint32_t cycleFrames = kDefaultCycleFrames);

  // Builds the instance around a prepared unit.
  PluginInstance(PluginSlot slot, std::unique_ptr<platform::AudioUnit> unit, std::uint32_t channels);
  // The unit is deactivated and freed later, off the real-time thread (see DeferredRelease).
  ~PluginInstance() override;
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  const PluginSlot& slot() const { return slot_; }
  platform::AudioUnit& unit() const;
  std::uint32_t channels() const { return channels_; }

  // Real-time: processes one channel buffer in place. More than kMaxFrames frames are refused
  // and a failed render leaves the buffer as it was. Does not look at bypass.
  void process(float* buffer, int frames) noexcept override;

  // The unit's full state as a binary property list; none when it cannot be taken. Runs the
  // plug-in's own code, which may never return: the main thread takes it through a line of
  // calls (PluginRack), never itself.
  std::optional<QByteArray> savedState() const;

  // Frees the units that instances let go of (see DeferredRelease) one after another on a line of
  // their own (platform::PluginCallLine), and returns at once: a plug-in stuck in its cleanup holds
  // up neither the caller nor the units after it. What is still to free when the process ends
  // is freed the same way, waited for a few seconds at most.
  static void releaseRetired();

 private:
  // Everything the unit renders with, freed together off the real-time thread.
  struct Resources : platform::DeferredRelease::Node {
    std::unique_ptr<platform::AudioUnit> unit;
    std::vector<std::vector<float>> inBuffers;   // kMaxFrames each: the input handed to the unit
    std::vector<std::vector<float>> outBuffers;  // kMaxFrames each: the outputs offered to it
    std::vector<platform::AudioBuffer> outStorage;
    platform::AudioBufferList outList;
  };
  static std::int32_t pullInput(void* context, std::uint32_t* actionFlags, const platform::AudioTimeStamp* timeStamp,
                                std::uint32_t frames, std::int32_t bus, platform::AudioBufferList* input);

  const PluginSlot slot_;
  const std::uint32_t channels_;
  Resources* resources_;  // owned; handed to DeferredRelease at destruction
  platform::RenderBlock renderBlock_;
  platform::PullInputBlock pullBlock_;
  const float* currentInput_ = nullptr;
  double sampleTime_ = 0;
};

// "No se pudo cargar " + name + ": " + the platform's description of the failure.
QString pluginLoadFailureText(const QString& slotName, const QString& errorDescription);

}  // namespace ambio
