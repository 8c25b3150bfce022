#pragma once
// The render cycle's own buffers and running values. Private to the engine: OutputEngine.cpp makes
// and frees them with the engine, on the main thread; OutputEngineRender.cpp is the only reader and
// writer, on the device's thread. Nothing else includes this file.
//
// A cycle that a plug-in holds for good is abandoned with its state (OutputEngine::
// abandonStuckRender): the next cycles take a fresh state carrying on the running levels, and the
// stuck thread, once back, touches nothing but the atomics below.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/engine/OutputEngine.h"
#include "audio/render/RenderDSP.h"
#include "audio/render/RenderFilterBank.h"
#include "audio/render/RenderInsert.h"

namespace ambio {

struct OutputEngine::RenderState {
  // The values last taken under `lock_`: a cycle that finds the lock busy plays with these.
  struct Handed {
    bool measuring = false;
    float volume = 1.0f;
    bool muted = false;
    std::int64_t testChannel = -1;
    float testGain = 0.0f;
  };

  // One plane of kMaxFrames samples per channel, kPlaneStride apart: every stage then walks
  // contiguous memory, and the padding keeps the planes off the same cache sets.
  static constexpr std::int64_t kPlaneStride = kMaxFrames + 16;
  static constexpr std::size_t kPlanes = static_cast<std::size_t>(kPlaneStride) * kMaxChannels;

  float* plane(std::int64_t channel) const noexcept { return work.get() + channel * kPlaneStride; }

  // The plug-in call under way, by number (0: none). The main thread gives up a call that does
  // not return by swapping in kAbandoned; the render thread, back from the call, finds its number
  // gone and leaves the cycle at once.
  static constexpr std::uint64_t kAbandoned = ~std::uint64_t{0};
  std::atomic<std::uint64_t> pluginCall{0};
  std::uint64_t pluginCalls = 0;                   // numbers the calls
  std::atomic<RenderInsert*> pluginInCall{nullptr};  // the insert of the last call made
  double cycleSample = 0;                          // the output sample time of the cycle under way
  // The thread of an abandoned call came back and left: the buffers are touched no more.
  std::atomic<bool> left{false};

  // Takes over the running values of an abandoned state: master level, test noise, what was
  // handed over last. Delay lines and filters start from silence.
  void carryOn(const RenderState& from) {
    handed = from.handed;
    smoothVolume = from.smoothVolume;
    testEnv = from.testEnv;
    lastTestChannel = from.lastTestChannel;
    pink = from.pink;
  }
  // An abandoned state whose thread has left keeps only its atomics.
  void freeBuffers() {
    work.reset();
    mono.reset();
    foldTmp.reset();
    eqState.reset();
    rings.reset();
    lanes.reset();
  }

  Handed handed;
  std::unique_ptr<float[]> work{new float[kPlanes]()};                 // 64 planes
  std::unique_ptr<float[]> mono{new float[kMaxFrames]()};              // the master gain of each frame
  std::unique_ptr<float[]> foldTmp{new float[kPlanes]()};              // 64 planes, the fold-down's sources
  std::unique_ptr<double[]> eqState{new double[kMaxChannels * kMaxSections * 2]()};  // 64 × 10 × 2
  std::unique_ptr<float[]> rings{new float[static_cast<std::size_t>(kMaxChannels) * kDelayLineLength]()};
  std::unique_ptr<float[]> lanes{new float[static_cast<std::size_t>(kMaxFrames) * RenderFilterBank::kMaxLanes]()};
  std::int64_t ringPos = 0;
  std::array<float, kMaxChannels> peaks{};
  std::int64_t peakFrames = 0;
  float smoothVolume = 1.0f;
  float testEnv = 0.0f;
  std::int64_t lastTestChannel = -1;
  RenderDSP::PinkNoise pink;
};

}  // namespace ambio
