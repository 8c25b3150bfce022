#pragma once
// The programs' streams playing into the capture sink. PipeWire mixes each onto the sink's
// speaker positions in the program's own stream, and by default it also upmixes: a stereo
// programme is spread onto the centre and surround speakers (channelmix.upmix, on in the stock
// client configuration). A tap takes what a program plays, as the program plays it: while a
// stream plays into the capture sink its upmixing is off, so stereo stays on the stereo pair and
// a surround programme lands channel for channel. When it leaves, it gets its upmixing back.
//
// A stream is followed from the moment it appears, not from its first link into the sink: the
// session manager links a new stream and starts it before anyone outside can read its setting,
// and on a loaded machine the read and the change after that link took up to half a second,
// all of it upmixed. A stream not linked yet while the tap holds the default is on its way
// into the tap, so its upmixing goes off before it plays; should it be linked elsewhere, it
// gets its upmixing back then.
//
// Every call on the loop thread or with the loop locked.
#include <pipewire/pipewire.h>

#include <cstdint>
#include <map>
#include <memory>

namespace ambio::platform::hw::pipewire {

class PipeWireTapStreams {
 public:
  PipeWireTapStreams();
  ~PipeWireTapStreams();
  PipeWireTapStreams(const PipeWireTapStreams&) = delete;
  PipeWireTapStreams& operator=(const PipeWireTapStreams&) = delete;

  // The programs' output stream nodes to follow, each with whether its upmixing is to be off
  // (it plays into the tap, or is on its way there). New ones are bound and their setting read;
  // those no longer listed get their upmixing back.
  void follow(pw_registry* registry, const std::map<std::uint32_t, bool>& streams);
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

namespace tapstreams {

// Where a program's output stream plays.
enum class Route { unlinked, intoTap, elsewhere };

// Whether its upmixing is to be off: while it plays into the tap, and while it is not linked yet
// and the tap holds the default (the session manager links it there next).
constexpr bool upmixOff(Route route, bool tapHoldsDefault) {
  return route == Route::intoTap || (route == Route::unlinked && tapHoldsDefault);
}

}  // namespace tapstreams

}  // namespace ambio::platform::hw::pipewire
