#pragma once
// The inside of an AudioUnit: the LV2 instance, its ports and every buffer they are connected
// to. Shared by the unit's lifecycle, render and state code; nothing else includes it.
#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/Lv2Host.h"
#include "platform/plugins/Lv2Module.h"
#include "platform/plugins/Lv2Worker.h"
#include "platform/plugins/MessageRing.h"
#include "platform/plugins/PluginCrashTrap.h"

namespace ambio::platform {

struct AudioUnit::Impl {
  enum class PortKind { AudioIn, AudioOut, ControlIn, ControlOut, AtomIn, AtomOut, CvIn, CvOut };
  struct Port {
    PortKind kind;
    std::string symbol;
  };

  // Bytes of each atom port's buffer; room for a few hundred small events per cycle.
  static constexpr std::size_t kAtomBufferBytes = 16384;

  AudioComponent component;
  const LilvPlugin* plugin = nullptr;
  std::unique_ptr<lv2::Module> module;
  LilvInstance* instance = nullptr;  // the module's
  int library = -1;                  // the crash trap's registration of the plug-in's library
  double sampleRate = 48000;
  std::string filesFolder;
  std::string crashLabel;  // names this unit to the crash trap while its plug-in's code runs
  std::uint32_t maxFrames = lv2::kMaxBlockFrames;
  bool allocated = false;

  std::vector<Port> ports;  // by port index
  std::vector<std::uint32_t> audioIns, audioOuts;

  // Control inputs: any thread writes the target; the render cycle copies it into the value
  // the plug-in reads. Control outputs are written by the plug-in into their value.
  std::unique_ptr<std::atomic<float>[]> controlTargets;  // by port index
  std::vector<float> controlValues;                      // by port index

  // Render buffers, made by allocateRenderResources().
  std::vector<std::vector<float>> sampleBuffers;         // by port index: audio outputs' spares, CV ports
  std::vector<std::unique_ptr<std::uint64_t[]>> atoms;   // by port index; 8-byte aligned
  std::vector<float> silence;                            // inputs the pull left without data
  std::vector<AudioBuffer> pullBuffers;
  AudioBufferList pullList;
  LV2_URID atomSequence = 0, atomChunk = 0;

  // Host features, alive as long as the instance.
  std::int32_t minBlock = 1, maxBlock = static_cast<std::int32_t>(lv2::kMaxBlockFrames);
  std::int32_t nominalBlock = static_cast<std::int32_t>(lv2::kDefaultCycleFrames);
  float optionSampleRate = 48000;
  LV2_Options_Option options[5]{};
  LV2_State_Map_Path mapPath{};
  LV2_State_Make_Path makePath{};
  LV2_State_Free_Path freePath{};
  // Atom events between an editor (main thread) and the render cycle; tagged by port index.
  static constexpr std::size_t kEventRingBytes = 1 << 16;
  lv2::MessageRing editorEvents{kEventRingBytes};  // editor → plug-in
  lv2::MessageRing pluginEvents{kEventRingBytes};  // plug-in → editor
  std::vector<std::uint8_t> eventScratch;          // kAtomBufferBytes, made with the render buffers

  std::unique_ptr<lv2::Worker> worker = std::make_unique<lv2::Worker>();
  LV2_Feature featureStore[8]{};
  const LV2_Feature* features[9]{};

  // Marks the calling thread as inside this plug-in (see PluginCrashTrap) for a call of this
  // kind; real-time safe.
  PluginCrashTrap::Inside inside(PluginCalls::Kind kind = PluginCalls::Kind::control) const noexcept {
    return PluginCrashTrap::Inside(crashLabel.empty() ? nullptr : crashLabel.c_str(), kind);
  }

  void setUpFeatures();
  // Real-time: editor events into the atom inputs, atom outputs to the editor.
  void passEditorEvents() noexcept;
  void passPluginEvents() noexcept;
  void readPorts();
  void connectAll();
};

}  // namespace ambio::platform
