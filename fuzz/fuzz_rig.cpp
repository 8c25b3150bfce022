// A rig file with any content. It either reads or fails with a readable error, and a rig that
// reads builds a virtual studio (without pacing threads) that lists its devices.
#include <stdexcept>

#include "FuzzInput.h"
#include "platform/hardware/virtual/Rig.h"
#include "platform/hardware/virtual/World.h"

using namespace ambio::platform::hw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig rig;
  try {
    rig = Rig::fromJson(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error& error) {
    FUZZ_CHECK(std::string_view(error.what()).starts_with("rig: "));
    return 0;
  }
  World world(std::move(rig), World::Options{{}, true});
  return 0;
}
