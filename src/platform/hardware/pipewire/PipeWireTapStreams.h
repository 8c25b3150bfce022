#pragma once
// The programs' streams playing into the capture sink. PipeWire mixes each onto the sink's
// speaker positions in the program's own stream, and by default it also upmixes: a stereo
// programme is spread onto the centre and surround speakers (channelmix.upmix, on in the stock
// client configuration). A tap takes what a program plays, as the program plays it: while a
// stream plays into the capture sink its upmixing is off, so stereo stays on the stereo pair and
// a surround programme lands channel for channel. When it leaves, it gets its upmixing back.
//
// Every call on the loop thread or with the loop locked.
#include <pipewire/pipewire.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace ambio::platform::hw::pipewire {

class PipeWireTapStreams {
 public:
  PipeWireTapStreams();
  ~PipeWireTapStreams();
  PipeWireTapStreams(const PipeWireTapStreams&) = delete;
  PipeWireTapStreams& operator=(const PipeWireTapStreams&) = delete;

  // The stream nodes now playing into the tap: new ones have their upmixing turned off, those no
  // longer there have it back.
  void follow(pw_registry* registry, const std::set<std::uint32_t>& streams);
  // A stream node gone from the graph.
  void forget(std::uint32_t node);
  // Every stream's upmixing back as it was (the application lets go of its taps).
  void restoreAll();
  // Lets go of every stream without a word (the server has gone).
  void clear();

 private:
  struct Stream;
  static void onParam(void* data, int seq, std::uint32_t id, std::uint32_t index, std::uint32_t next,
                      const spa_pod* param);

  std::map<std::uint32_t, std::unique_ptr<Stream>> streams_;
};

}  // namespace ambio::platform::hw::pipewire
