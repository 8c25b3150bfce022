#pragma once
// A recorder inside the test: one PipeWire node with an input port per channel, each port's
// samples kept apart, all from the same graph cycles. (pw-record interleaves them into one file
// and, now and then on a loaded machine, writes part of a frame, after which every channel of
// the file holds its neighbour's samples.) The test links the ports it wants into it.
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/hardware/pipewire/LoopConnection.h"

namespace ambio::test {

class PortRecorder {
 public:
  PortRecorder(std::string nodeName, int channels, double maxSeconds = 10.0)
      : name_(std::move(nodeName)), kept_(static_cast<std::size_t>(channels)) {
    for (auto& k : kept_) k.assign(static_cast<std::size_t>(maxSeconds * 48000), 0.0f);
    connection_.lock();
    if (connection_.core()) {
      pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME, name_.c_str(),
                                               PW_KEY_NODE_LATENCY, "512/48000", PW_KEY_NODE_AUTOCONNECT, "false",
                                               PW_KEY_NODE_ALWAYS_PROCESS, "true", nullptr);
      filter_ = pw_filter_new(connection_.core(), name_.c_str(), props);
      static const pw_filter_events events = [] {
        pw_filter_events e{};
        e.version = PW_VERSION_FILTER_EVENTS;
        e.process = &PortRecorder::onProcess;
        e.state_changed = &PortRecorder::onStateChanged;
        return e;
      }();
      pw_filter_add_listener(filter_, &listener_, &events, this);
      for (int c = 0; c < channels; ++c) {
        const std::string port = "in_" + std::to_string(c + 1);
        ports_.push_back(pw_filter_add_port(
            filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, sizeof(int),
            pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, port.c_str(), nullptr),
            nullptr, 0));
      }
      pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0);
      // Linked before the server has set its ports up, a port may never carry anything.
      timespec until{};
      pw_thread_loop_get_time(connection_.loop(), &until, 5'000'000'000LL);
      while (state_ != PW_FILTER_STATE_PAUSED && state_ != PW_FILTER_STATE_STREAMING &&
             state_ != PW_FILTER_STATE_ERROR && pw_thread_loop_timed_wait_full(connection_.loop(), &until) == 0) {
      }
    }
    connection_.unlock();
  }
  ~PortRecorder() {
    connection_.lock();
    if (filter_) {
      spa_hook_remove(&listener_);
      pw_filter_destroy(filter_);
    }
    connection_.unlock();
  }
  PortRecorder(const PortRecorder&) = delete;
  PortRecorder& operator=(const PortRecorder&) = delete;

  // "node:port" of channel c (from 0), for pw-link.
  std::string port(int c) const { return name_ + ":in_" + std::to_string(c + 1); }
  void start() { recording_.store(true); }
  // Frames kept since start() (any thread).
  std::size_t framesSoFar() const { return frames_.load(); }
  // What arrived since start(), interleaved.
  std::vector<float> stop() {
    recording_.store(false);
    // Once the data thread has run this, no cycle is still copying.
    pw_loop_invoke(pw_data_loop_get_loop(pw_context_get_data_loop(connection_.context())),
                   [](spa_loop*, bool, std::uint32_t, const void*, std::size_t, void*) { return 0; }, 0, nullptr, 0,
                   true, nullptr);
    const std::size_t n = frames_.load(), channels = kept_.size();
    std::vector<float> frames(n * channels);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t c = 0; c < channels; ++c) frames[i * channels + c] = kept_[c][i];
    return frames;
  }

 private:
  // Real-time thread: copies into what was allocated before, nothing else. Every port's buffer is
  // taken every cycle, kept or not: one left unread is not handed the next cycle's samples.
  static void onProcess(void* data, spa_io_position* position) {
    auto* self = static_cast<PortRecorder*>(data);
    if (!position) return;
    const auto n = static_cast<std::uint32_t>(position->clock.duration);
    const bool keep = self->recording_.load();
    const std::size_t at = self->frames_.load(), room = self->kept_[0].size() - at;
    const std::size_t take = keep ? std::min<std::size_t>(n, room) : 0;
    for (std::size_t c = 0; c < self->ports_.size(); ++c) {
      const auto* in = static_cast<const float*>(pw_filter_get_dsp_buffer(self->ports_[c], n));
      if (in) std::copy(in, in + take, self->kept_[c].begin() + static_cast<std::ptrdiff_t>(at));
      else std::fill_n(self->kept_[c].begin() + static_cast<std::ptrdiff_t>(at), take, 0.0f);
    }
    self->frames_.store(at + take);
  }

  static void onStateChanged(void* data, pw_filter_state, pw_filter_state state, const char*) {
    auto* self = static_cast<PortRecorder*>(data);
    self->state_ = state;
    pw_thread_loop_signal(self->connection_.loop(), false);
  }

  std::string name_;
  pw_filter_state state_ = PW_FILTER_STATE_UNCONNECTED;
  std::vector<std::vector<float>> kept_;
  std::vector<void*> ports_;
  // Its data thread runs at real-time priority: at an ordinary one it missed whole stretches of
  // cycles on a loaded machine (2048 to 10240 frames at a time), and the recording lost them.
  LoopConnection connection_{"ambio-test-recorder", "client-rt.conf"};
  pw_filter* filter_ = nullptr;
  spa_hook listener_{};
  std::atomic<bool> recording_{false};
  std::atomic<std::size_t> frames_{0};
};

}  // namespace ambio::test
