// Which programs' streams play without upmixing while the application taps: those playing into
// the tap and those on their way there, never those playing elsewhere.
#include <gtest/gtest.h>

#include "platform/hardware/pipewire/PipeWireTapStreams.h"

namespace ambio::platform::hw::pipewire {
namespace {

using tapstreams::Route;
using tapstreams::upmixOff;

TEST(TapStreamsTest, AStreamPlaysWithoutUpmixingIntoTheTapOrOnItsWayThere) {
  struct Case {
    Route route;
    bool tapHoldsDefault;
    bool off;
  };
  const Case cases[] = {
      {Route::intoTap, true, true},      {Route::intoTap, false, true},
      {Route::unlinked, true, true},     // the session manager links it into the default next
      {Route::unlinked, false, false},   // the default is another output
      {Route::elsewhere, true, false},   {Route::elsewhere, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(upmixOff(c.route, c.tapHoldsDefault), c.off)
        << "route " << static_cast<int>(c.route) << ", tap holds the default " << c.tapHoldsDefault;
}

}  // namespace
}  // namespace ambio::platform::hw::pipewire
