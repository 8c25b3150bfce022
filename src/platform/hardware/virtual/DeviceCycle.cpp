// One I/O cycle of a virtual device. Runs on the device's pacer thread (or the test's thread
// in manual mode) holding its runner's cycle mutex, which is what makes stop and destroy wait.
// Rules inside: World::mutex_ is taken only to copy what the cycle needs, and is never held
// while an I/O block runs; blocks get zeroed output buffers and their outputs are summed. The
// whole cycle, blocks and room, runs with denormals flushed (DenormalsOff), as a PipeWire
// node's cycle does; the thread's previous mode is restored after it.
//
// Timing of the cycle due at sample time p (n frames per cycle): "now" is p; the input covers
// [p − n, p), just captured; the output covers [p + n, p + 2n), one buffer ahead of its
// presentation. A sample played at output time s is heard at host(s) + output latency; a sound
// reaching the microphone at host time h is recorded at sample(h + input latency).
//
// Causality: the microphone hears what the interface played, and the two run on threads of
// their own. A microphone cycle whose room needs frames the interface has not played yet (its
// thread was scheduled late) waits for them, as a converter would deliver late rather than
// invent silence; so the recording is the same however the threads are scheduled. The wait has
// no time limit: a late interface runs every cycle it owes (WorldIO.cpp), so the frames come,
// however late; it ends without them only when the interface goes away or the World shuts down.
//
// A thread stuck inside a block (a plug-in that never returns) may be abandoned while it is in
// there (World::abandonStuckCycle): each block call is marked on the runner, and once back the
// thread looks, under the same mutex, whether it was abandoned meanwhile; if so it leaves at
// once, before touching the device's history or calling another block, since a fresh runner
// owns the device's cycles now.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/hardware/DenormalsOff.h"
#include "platform/hardware/virtual/OutputHistory.h"
#include "platform/hardware/virtual/ProgrammeSource.h"
#include "platform/hardware/virtual/RoomSimulation.h"
#include "platform/hardware/virtual/World.h"
#include "platform/hardware/virtual/WorldObjects.h"

namespace ambio::platform::hw {

namespace {

// Points a buffer list at the per-stream regions of `frames` (stream s holds its channels
// interleaved, at n × its first channel); streams switched off get no data.
void pointBuffers(BufferList& list, const std::vector<int>& streams, const std::vector<std::uint32_t>& on, float* frames,
                  std::int64_t n) {
  list.numberBuffers = static_cast<std::uint32_t>(streams.size());
  std::int64_t offset = 0;
  for (std::size_t s = 0; s < streams.size(); ++s) {
    auto& b = list.buffers[s];
    b.numberChannels = static_cast<std::uint32_t>(streams[s]);
    b.dataByteSize = static_cast<std::uint32_t>(n * streams[s] * 4);
    b.data = (s < on.size() && on[s] == 0) ? nullptr : frames + offset;
    offset += n * streams[s];
  }
}

// Per-stream regions → one frame-interleaved block over all channels (add or copy).
void streamsToInterleaved(const std::vector<int>& streams, const float* regions, std::int64_t n, int channels,
                          float* interleaved, bool add) {
  int first = 0;
  const float* region = regions;
  for (int sc : streams) {
    for (std::int64_t i = 0; i < n; ++i)
      for (int c = 0; c < sc; ++c) {
        float& dst = interleaved[i * channels + first + c];
        dst = add ? dst + region[i * sc + c] : region[i * sc + c];
      }
    region += n * sc;
    first += sc;
  }
}

void interleavedToStreams(const std::vector<int>& streams, const float* interleaved, std::int64_t n, int channels,
                          float* regions) {
  int first = 0;
  float* region = regions;
  for (int sc : streams) {
    for (std::int64_t i = 0; i < n; ++i)
      for (int c = 0; c < sc; ++c) region[i * sc + c] = interleaved[i * channels + first + c];
    region += n * sc;
    first += sc;
  }
}

}  // namespace

bool World::runCycle(Device& d, CycleRunner& runner) {
  std::lock_guard cycle(runner.cycleMutex);
  CycleMark mark(&d);
  const DenormalsOff denormalsOff;

  struct Playing {
    ProgrammeSource* source;
    bool muted;
  };
  struct Tapped {
    ProgrammeSource* source;
    int stream;        // index of the aggregate's input stream
    int firstChannel;  // the tapped stream's first channel on its device (0-based)
    int deviceChannels;
  };
  std::vector<std::shared_ptr<IOProc>> procs;
  std::vector<std::vector<std::uint32_t>> inputOn, outputOn;
  std::vector<Playing> playing;
  std::vector<Tapped> tapped;
  bool deliver = true;
  bool isMicrophone = false;
  const OutputHistory* roomOutput = nullptr;
  std::shared_ptr<ClockDomain> roomClock;
  double roomOutputLatency = 0;
  bool roomOnOtherThread = false;
  {
    std::lock_guard guard(mutex_);
    if (!d.alive) return true;
    for (const auto& p : d.procs)
      if (p->started && !d.stalled) {
        procs.push_back(p);
        inputOn.push_back(p->inputOn);
        outputOn.push_back(p->outputOn);
      }
    if (d.inputStopped) deliver = false;
    if (d.aggregate) {
      if (capturePermission_ != CapturePermission::granted) deliver = false;  // pending: nothing arrives
      for (std::size_t k = 0; k < d.taps.size(); ++k) {
        const auto t = taps_.find(d.taps[k]);
        if (t == taps_.end()) continue;
        const auto* tappedDevice = device(t->second->device);
        if (!tappedDevice) continue;
        const auto& stream = *streams_.at(tappedDevice->outputStreams[static_cast<std::size_t>(t->second->description.stream)]);
        const auto& excluded = t->second->description.excludedProcesses;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
          if (!sources_[i].playing || sourceDevice(i) != tappedDevice) continue;
          if (std::find(excluded.begin(), excluded.end(), processIDLocked(sources_[i].pid)) != excluded.end()) continue;
          tapped.push_back({programmes_[i].get(), static_cast<int>(k), static_cast<int>(stream.startingChannel) - 1,
                            tappedDevice->outputChannels()});
        }
      }
    } else {
      for (std::size_t i = 0; i < sources_.size(); ++i)
        if (sources_[i].playing && sourceDevice(i) == &d)
          playing.push_back({programmes_[i].get(), isMutedByTap(d, sources_[i].pid)});
    }
    if (room_ && !procs.empty() && d.spec.uid == rig_.room->microphone) {
      if (const auto* out = deviceByUID(rig_.room->output); out && out->played) {
        isMicrophone = true;
        roomOutput = out->played.get();
        roomClock = out->clock;
        roomOutputLatency = out->spec.output.latencyFrames + out->spec.output.streamLatencyFrames;
        roomOnOtherThread = out != &d && !options_.manual;
      }
    }
  }

  const std::int64_t n = d.spec.bufferFrames;
  const std::int64_t p = d.position;
  d.position += n;
  ++d.counters.cycles;
  if (!deliver) return true;

  const ClockDomain& clock = *d.clock;
  const double scalar = clock.rateScalar();
  auto stamp = [&](std::int64_t sample) {
    TimeStamp t;
    t.sampleTime = static_cast<double>(sample);
    t.hostTime = static_cast<std::uint64_t>(clock.hostAt(static_cast<double>(sample)));
    t.rateScalar = scalar;
    t.flags = kTimeStampSampleTimeValid | kTimeStampHostTimeValid | kTimeStampRateScalarValid;
    return t;
  };
  const TimeStamp now = stamp(p), inTime = stamp(p - n), outTime = stamp(p + n);

  const int inChannels = d.inputChannels();
  const int outChannels = d.outputChannels();
  const auto& inStreams = d.spec.input.streams;
  const auto& outStreams = d.spec.output.streams;
  auto& input = runner.input;
  auto& mix = runner.mix;
  auto& scratch = runner.scratch;
  input.assign(static_cast<std::size_t>(n * inChannels), 0.0f);
  mix.assign(static_cast<std::size_t>(n * std::max(outChannels, inChannels)), 0.0f);
  int widest = std::max(outChannels, inChannels);
  for (const auto& t : tapped) widest = std::max(widest, t.deviceChannels);
  scratch.assign(static_cast<std::size_t>(n * widest), 0.0f);

  // Input: what the taps hear, or what the room brings to the microphone.
  if (inChannels > 0) {
    float* interleaved = mix.data();
    if (d.aggregate) {
      for (const auto& t : tapped) {
        std::fill(scratch.begin(), scratch.begin() + n * t.deviceChannels, 0.0f);
        t.source->addTo(p - n, n, scratch.data(), t.deviceChannels, 1.0f);
        const int streamFirst = [&] {
          int first = 0;
          for (int s = 0; s < t.stream; ++s) first += inStreams[static_cast<std::size_t>(s)];
          return first;
        }();
        const int width = inStreams[static_cast<std::size_t>(t.stream)];
        for (std::int64_t i = 0; i < n; ++i)
          for (int c = 0; c < width && t.firstChannel + c < t.deviceChannels; ++c)
            interleaved[i * inChannels + streamFirst + c] += scratch[static_cast<std::size_t>(i * t.deviceChannels + t.firstChannel + c)];
      }
    } else if (isMicrophone) {
      const int channel = rig_.room->microphoneChannel - 1;
      if (channel >= 0 && channel < inChannels) {
        const double inputLatency = d.spec.input.latencyFrames + d.spec.input.streamLatencyFrames;
        const std::int64_t needed =
            room_->playedNeeded(*roomClock, roomOutputLatency, clock, inputLatency, p - n, static_cast<int>(n));
        if (roomOnOtherThread && roomOutput->end() < needed) {
          const auto began = std::chrono::steady_clock::now();
          roomOutput->waitForEnd(needed);
          noteRoomWait(d, std::chrono::steady_clock::now() - began);
        }
        room_->render(*roomOutput, *roomClock, roomOutputLatency, clock, inputLatency, p - n, static_cast<int>(n),
                      scratch.data());
        for (std::int64_t i = 0; i < n; ++i) interleaved[i * inChannels + channel] = scratch[static_cast<std::size_t>(i)];
      }
    }
    interleavedToStreams(inStreams, interleaved, n, inChannels, input.data());
    if (d.recorded) d.recorded->write(p - n, interleaved, n);
  }

  // Output: every started procedure into zeroed buffers, summed.
  std::fill(mix.begin(), mix.end(), 0.0f);
  std::vector<std::byte> inListBytes(BufferList::sizeFor(inStreams.size()));
  std::vector<std::byte> outListBytes(BufferList::sizeFor(outStreams.size()));
  auto* inList = reinterpret_cast<BufferList*>(inListBytes.data());
  auto* outList = reinterpret_cast<BufferList*>(outListBytes.data());
  std::vector<float> procInput(input.size());
  for (std::size_t k = 0; k < procs.size(); ++k) {
    std::copy(input.begin(), input.end(), procInput.begin());  // each block sees the untouched input
    pointBuffers(*inList, inStreams, inputOn[k], procInput.data(), n);
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    pointBuffers(*outList, outStreams, outputOn[k], scratch.data(), n);
    {
      std::lock_guard mark(runner.blockMutex);
      runner.inBlock = procs[k]->id;
      runner.inBlockSample = outTime.sampleTime;
    }
    procs[k]->block(now, inStreams.empty() ? nullptr : inList, inTime, outStreams.empty() ? nullptr : outList, outTime);
    {
      std::lock_guard mark(runner.blockMutex);
      runner.inBlock = 0;
      if (runner.abandoned) return false;
    }
    if (outChannels > 0) streamsToInterleaved(outStreams, scratch.data(), n, outChannels, mix.data(), true);
  }
  if (outChannels > 0) {
    for (const auto& pl : playing)
      if (!pl.muted) pl.source->addTo(p + n, n, mix.data(), outChannels, 1.0f);
    if (d.played) d.played->write(p + n, mix.data(), n);
  }
  return true;
}

}  // namespace ambio::platform::hw
