#pragma once
// Taking a microphone's recording onto the output's clock. A microphone on a device of its own
// samples at a slightly different rate (±100 ppm is common for USB devices): a recording left
// on its clock stretches the sweep, moving late arrivals by several samples. The recording is
// resampled band-limited (libsoxr, very-high-quality), so the response stays flat to 20 kHz.
// Pure function; safe on any thread.
#include <cstdint>
#include <span>
#include <vector>

namespace ambio::MeasureDSP {
struct Scratch;
}

namespace ambio::ClockCorrection {

// `count` samples of `window` read at window positions offset + k·ratio (k = 0 … count − 1):
// `ratio` microphone samples pass per output sample, and output sample 0 lies `offset`
// microphone samples into the window (any real number, fractions included). Positions outside
// the window read as silence. A ratio that is not finite and positive gives silence.
std::vector<float> toOutputClock(std::span<const float> window, double offset, double ratio, std::int64_t count);
// The same with the transform's memory in `scratch`, kept there for the next analysis.
std::vector<float> toOutputClock(std::span<const float> window, double offset, double ratio, std::int64_t count,
                                 MeasureDSP::Scratch& scratch);

}  // namespace ambio::ClockCorrection
