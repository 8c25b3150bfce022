#include "calibration/ClockCorrection.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "platform/fft/RealFFT.h"

namespace ambio::ClockCorrection {

namespace {

// Room left after the signal before the transform wraps it round: the band-limited shift
// spreads each sample's edge over a few thousand taps of a decaying sinc.
constexpr std::ptrdiff_t kShiftGuard = 8192;

// x(n + frac) for every n, 0 ≤ frac < 1, as a linear phase in the frequency domain: exact for
// the band-limited signal the samples stand for.
std::vector<float> shiftedEarlier(std::span<const float> x, double frac) {
  if (frac == 0 || x.empty()) return {x.begin(), x.end()};
  platform::RealFFT fft(static_cast<std::ptrdiff_t>(x.size()) + kShiftGuard);
  const auto n = fft.n();
  auto bins = fft.forward(x);
  // X[k]·e^(+i·2πk·frac/n) for 1 ≤ k < n/2; the Nyquist term, real, keeps its cosine part.
  for (std::ptrdiff_t k = 1; k < n / 2; ++k) {
    const double phase = 2 * std::numbers::pi * static_cast<double>(k) * frac / static_cast<double>(n);
    const double c = std::cos(phase), s = std::sin(phase);
    const auto i = static_cast<std::size_t>(k);
    const double re = bins.re[i], im = bins.im[i];
    bins.re[i] = static_cast<float>(re * c - im * s);
    bins.im[i] = static_cast<float>(re * s + im * c);
  }
  bins.im[0] = static_cast<float>(bins.im[0] * std::cos(std::numbers::pi * frac));
  auto shifted = fft.inverse(bins.re, bins.im);
  shifted.resize(x.size());
  return shifted;
}

}  // namespace

std::vector<float> toOutputClock(std::span<const float> window, double offset, double ratio, std::int64_t count) {
  std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0.0f);
  if (out.empty() || !(ratio > 0) || !std::isfinite(ratio) || !std::isfinite(offset)) return out;

  // The whole part of the offset by index, its fraction by a band-limited shift; the resampler
  // then reads output sample k at k·ratio of what is left.
  const double whole = std::floor(offset);
  const auto size = static_cast<std::int64_t>(window.size());
  if (whole >= static_cast<double>(size)) return out;
  std::vector<float> source;
  if (whole < 0) {
    const auto lead = static_cast<std::int64_t>(-whole);
    source.assign(static_cast<std::size_t>(std::min(lead, count + 1)), 0.0f);
    source.insert(source.end(), window.begin(), window.end());
  } else {
    source.assign(window.begin() + static_cast<std::ptrdiff_t>(whole), window.end());
  }
  source = shiftedEarlier(source, offset - whole);

  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t used = 0, made = 0;
  // soxr_oneshot flushes the filter at the end and starts aligned: output 0 is input 0.
  const soxr_error_t error = soxr_oneshot(ratio, 1.0, 1, source.data(), source.size(), &used, out.data(),
                                          out.size(), &made, &io, &quality, &runtime);
  if (error) throw std::runtime_error(std::string("resampling failed: ") + error);
  return out;
}

}  // namespace ambio::ClockCorrection
