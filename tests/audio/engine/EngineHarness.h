#pragma once
// Test helpers for the output engine: a virtual interface run cycle by cycle, the engine's
// capture ring fed by hand, and buffer lists for calling the render cycle directly.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine/OutputEngine.h"
#include "platform/hardware/virtual/World.h"
#include "platform/time/Clock.h"

namespace ambio::test {

namespace hw = platform::hw;

inline hw::Rig oneInterfaceRig(int channels, double sampleRate = 48000, std::uint32_t bufferFrames = 512,
                               const std::string& uid = "test-out") {
  hw::Rig rig;
  rig.name = "engine test";
  hw::Rig::Device device;
  device.uid = uid;
  device.name = "Test interface";
  device.sampleRate = sampleRate;
  device.availableRates = {44100, 48000};
  device.bufferFrames = bufferFrames;
  device.output.streams = {channels};
  for (int c = 0; c < channels; ++c) device.output.channelNames.push_back("Out " + std::to_string(c + 1));
  rig.devices.push_back(device);
  rig.defaultOutput = uid;
  return rig;
}

// A manual virtual world, installed for the test's life.
class ManualWorld {
 public:
  explicit ManualWorld(hw::Rig rig) {
    platform::Clock::setManual(true);
    world_ = hw::World::install(std::move(rig), {.statePath = {}, .manual = true});
  }
  ~ManualWorld() {
    hw::World::setCurrent(nullptr);
    platform::Clock::reset();
  }
  hw::World& operator*() const { return *world_; }
  hw::World* operator->() const { return world_.get(); }

 private:
  std::shared_ptr<hw::World> world_;
};

// An interleaved buffer list of any shape, for calling the render cycle directly.
class Buffers {
 public:
  // One buffer per entry of channelsPerBuffer, each of `frames` frames, filled with `fill`.
  // A negative channel count makes a buffer without data (a stream switched off) of that many channels.
  Buffers(std::vector<int> channelsPerBuffer, int frames, float fill = 0.0f)
      : storage_(hw::BufferList::sizeFor(channelsPerBuffer.size())) {
    list().numberBuffers = static_cast<std::uint32_t>(channelsPerBuffer.size());
    data_.resize(channelsPerBuffer.size());
    for (std::size_t b = 0; b < channelsPerBuffer.size(); ++b) {
      const bool withData = channelsPerBuffer[b] >= 0;
      const int channels = withData ? channelsPerBuffer[b] : -channelsPerBuffer[b];
      auto& buffer = list().buffers[b];
      buffer.numberChannels = static_cast<std::uint32_t>(channels);
      buffer.dataByteSize = static_cast<std::uint32_t>(channels * frames * sizeof(float));
      if (withData) {
        data_[b].assign(static_cast<std::size_t>(channels) * frames, fill);
        buffer.data = data_[b].data();
      }
    }
  }
  hw::BufferList& list() { return *reinterpret_cast<hw::BufferList*>(storage_.data()); }
  std::vector<float>& data(std::size_t b) { return data_[b]; }
  // Sample of frame m, channel z of buffer b.
  float at(std::size_t b, int m, int z) { return data_[b][m * list().buffers[b].numberChannels + z]; }

 private:
  std::vector<std::byte> storage_;
  std::vector<std::vector<float>> data_;
};

// Feeds one block into the engine's capture ring as a capture callback would.
inline void feedCapture(OutputEngine& engine, int channels, int frames,
                        const std::function<float(int channel, int frame)>& sample) {
  Buffers in({channels}, frames);
  for (int m = 0; m < frames; ++m)
    for (int c = 0; c < channels; ++c) in.data(0)[m * channels + c] = sample(c, m);
  engine.captureIn(in.list());
}

inline hw::TimeStamp timeAt(double sampleTime) {
  hw::TimeStamp t;
  t.sampleTime = sampleTime;
  t.hostTime = static_cast<std::uint64_t>(sampleTime * 1e9 / 48000.0);
  t.flags = hw::kTimeStampSampleTimeValid | hw::kTimeStampHostTimeValid;
  return t;
}

}  // namespace ambio::test
