// The speaker positions of the capture sink: the stored layout, else the interface's own, every
// position once, the stored stereo pair on FL and FR.
#include <gtest/gtest.h>

#include "platform/hardware/pipewire/PipeWireChannelMap.h"

namespace ambio::platform::hw::pipewire {
namespace {

using Positions = std::vector<std::string>;
using Labels = std::vector<std::uint32_t>;
// Marks a channel with no speaker in a stored layout. It has to differ from every label used
// below, since those name real positions.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// One row of the table, filled by position, so the order of the fields matters. `interface` may
// name fewer channels than `channels`, or none at all.
struct Case {
  const char* name;
  int channels;
  Positions interface;
  std::optional<Labels> stored;
  // Channel numbers counted from 1, left then right: {3, 4} puts FL on the third channel and FR on
  // the fourth.
  std::optional<std::array<std::uint32_t, 2>> pair;
  Positions expected;
};

TEST(PipeWireChannelMapTest, CapturePositions) {
  const Positions interface714 = {"FL", "FR", "FC", "LFE", "SL", "SR", "RL", "RR", "TFL", "TFR", "TRL", "TRR"};
  // Every position PipeWire mixes by, usual ones first, then AUX.
  const Positions all = {"FL",  "FR",  "FC",  "LFE",  "RL",   "RR",   "SL",  "SR",  "TFL", "TFR", "TRL", "TRR",
                         "FLC", "FRC", "RC",  "TC",   "TFC",  "TRC",  "FLW", "FRW", "FLH", "FCH", "FRH", "TFLC",
                         "TFRC", "TSL", "TSR", "LLFE", "RLFE", "RLC", "RRC", "LFE2", "AUX0", "AUX1"};
  // As many names as `all` has entries: 32 positions to mix by, then AUX0 and AUX1 for the two
  // channels left over.
  Positions aux34;
  for (int i = 0; i < 34; ++i) aux34.push_back("AUX" + std::to_string(i));
  // Names the interface gives once are kept before gaps are filled: in {FL, FL, FR, FC} the second
  // FL becomes LFE, because FR and FC belong to later channels. A pair swaps positions instead of
  // repeating them: with {3, 4}, channels 1 and 2 receive the FC and LFE that 3 and 4 had.
  const Case cases[] = {
      {"the interface's own positions", 12, interface714, {}, {}, interface714},
      {"pro-audio ports take the usual order", 8, Positions(aux34.begin(), aux34.begin() + 8), {}, {},
       {"FL", "FR", "FC", "LFE", "RL", "RR", "SL", "SR"}},
      {"unnamed channels take the next free position", 4, {"FL", "FR"}, {}, {}, {"FL", "FR", "FC", "LFE"}},
      {"a position named twice is kept once", 4, {"FL", "FL", "FR", "FC"}, {}, {}, {"FL", "LFE", "FR", "FC"}},
      {"beyond every position, AUX", 34, aux34, {}, {}, all},
      {"a 7.1.4 layout's labels", 12, {}, Labels{1, 2, 3, 4, 5, 6, 33, 34, 13, 15, 52, 54}, {}, interface714},
      {"a stored layout wins; channels without a speaker take positions programs hardly play", 8, interface714,
       Labels{kNone, kNone, 1, 2, 3, 4, 5, 6}, std::array<std::uint32_t, 2>{3, 4},
       {"FLW", "FRW", "FL", "FR", "FC", "LFE", "SL", "SR"}},
      {"the stored pair carries FL and FR", 6, {"FL", "FR", "FC", "LFE", "SL", "SR"}, {},
       std::array<std::uint32_t, 2>{3, 4}, {"FC", "LFE", "FL", "FR", "SL", "SR"}},
      {"a pair the other way round", 2, {"FL", "FR"}, {}, std::array<std::uint32_t, 2>{2, 1}, {"FR", "FL"}},
      {"a pair outside the channels is left alone", 2, {"FL", "FR"}, {}, std::array<std::uint32_t, 2>{3, 4},
       {"FL", "FR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null pointer stands for no stored layout, which is different from a stored one that is
    // empty.
    EXPECT_EQ(channelmap::capturePositions(c.channels, c.interface, c.stored ? &*c.stored : nullptr, c.pair),
              c.expected);
  }
}

}  // namespace
}  // namespace ambio::platform::hw::pipewire
