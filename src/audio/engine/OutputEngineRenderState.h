#pragma once
// The render cycle's own buffers and running values. Private to the engine: OutputEngine.cpp makes
// and frees them with the engine, on the main thread; OutputEngineRender.cpp is the only reader and
// writer, on the device's thread. Nothing else includes this file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/engine/OutputEngine.h"
#include "audio/render/RenderDSP.h"
#include "audio/render/RenderFilterBank.h"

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
