// A microphone calibration file from any source, UTF-8 or Latin-1. A file that loads has at
// least 10 points, every one finite with a frequency above 0 Hz, in ascending frequency.
#include <cmath>

#include "FuzzInput.h"
#include "calibration/microphone/MicCalibration.h"

using ambio::MicCalibration;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto loaded = MicCalibration::parse(bytes, "mic.txt");
  if (!loaded) return 0;
  FUZZ_CHECK(loaded->name == "mic.txt");
  FUZZ_CHECK(loaded->points.size() >= MicCalibration::kMinimumPoints);
  for (std::size_t i = 0; i < loaded->points.size(); ++i) {
    const auto& p = loaded->points[i];
    FUZZ_CHECK(std::isfinite(p.f) && std::isfinite(p.db));
    FUZZ_CHECK(p.f > 0);
    if (i > 0) FUZZ_CHECK(loaded->points[i - 1].f <= p.f);
  }
  return 0;
}
