#include "calibration/signal/ClockCorrection.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>

#include "calibration/signal/MeasureDSP.h"
#include "platform/fft/RealFFT.h"

namespace ambio::ClockCorrection {

namespace {

// Room left after the signal before the transform wraps it round: the band-limited shift
// spreads each sample's edge over a few thousand taps of a decaying sinc.
constexpr std::ptrdiff_t kShiftGuard = 8192;
// Samples handed to the resampler, and taken from it, at a time.
constexpr std::size_t kBlock = 16384;

// x(n + frac) for every n, 0 ≤ frac < 1, in place, as a linear phase in the frequency domain:
// exact for the band-limited signal the samples stand for.
void shiftEarlier(std::span<float> x, double frac, MeasureDSP::Scratch& scratch) {
  if (frac == 0 || x.empty()) return;
  platform::RealFFT fft(static_cast<std::ptrdiff_t>(x.size()) + kShiftGuard, scratch.fft);
  const auto n = fft.n();
  const auto half = static_cast<std::size_t>(n / 2);
  if (scratch.spectrum.size() < 2 * half) scratch.spectrum.resize(2 * half);
  const std::span<float> bins = std::span(scratch.spectrum).first(2 * half);
  const std::span<float> re = bins.first(half), im = bins.subspan(half);
  fft.forward(x, re, im);
  // X[k]·e^(+i·2πk·frac/n) for 1 ≤ k < n/2; the Nyquist term, real, keeps its cosine part.
  for (std::ptrdiff_t k = 1; k < n / 2; ++k) {
    const double phase = 2 * std::numbers::pi * static_cast<double>(k) * frac / static_cast<double>(n);
    const double c = std::cos(phase), s = std::sin(phase);
    const auto i = static_cast<std::size_t>(k);
    const double r = re[i], m = im[i];
    re[i] = static_cast<float>(r * c - m * s);
    im[i] = static_cast<float>(r * s + m * c);
  }
  im[0] = static_cast<float>(im[0] * std::cos(std::numbers::pi * frac));
  fft.inverse(re, im, bins);  // the inverse reads its input in full before it writes
  std::copy_n(bins.begin(), x.size(), x.begin());
}

}  // namespace

std::vector<float> toOutputClock(std::span<const float> window, double offset, double ratio, std::int64_t count) {
  MeasureDSP::Scratch scratch;
  return toOutputClock(window, offset, ratio, count, scratch);
}

std::vector<float> toOutputClock(std::span<const float> window, double offset, double ratio, std::int64_t count,
                                 MeasureDSP::Scratch& scratch) {
  std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), 0.0f);
  if (out.empty() || !(ratio > 0) || !std::isfinite(ratio) || !std::isfinite(offset)) return out;

  // The whole part of the offset by index, its fraction by a band-limited shift; the resampler
  // then reads output sample k at k·ratio of what is left.
  const double whole = std::floor(offset);
  const auto size = static_cast<std::int64_t>(window.size());
  if (whole >= static_cast<double>(size)) return out;
  std::vector<float>& source = scratch.samples;
  if (whole < 0) {
    const auto lead = static_cast<std::int64_t>(-whole);
    source.assign(static_cast<std::size_t>(std::min(lead, count + 1)), 0.0f);
    source.insert(source.end(), window.begin(), window.end());
  } else {
    source.assign(window.begin() + static_cast<std::ptrdiff_t>(whole), window.end());
  }
  shiftEarlier(source, offset - whole, scratch);

  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  const std::unique_ptr<soxr, decltype(&soxr_delete)> resampler(
      soxr_create(ratio, 1.0, 1, &error, &io, &quality, &runtime), &soxr_delete);
  if (error) throw std::runtime_error(std::string("resampling failed: ") + error);
  // In blocks, then flushed: output 0 is input 0, and the flush brings out the last samples.
  // One call over the whole recording would make the resampler grow its buffer by reallocation
  // as it goes, and would leave the last few hundred samples unwritten.
  std::size_t read = 0, made = 0;
  while (made < out.size()) {
    const bool flushing = read == source.size();
    const std::size_t in = std::min(kBlock, source.size() - read);
    std::size_t used = 0, got = 0;
    error = soxr_process(resampler.get(), flushing ? nullptr : source.data() + read, in, &used, out.data() + made,
                         std::min(kBlock, out.size() - made), &got);
    if (error) throw std::runtime_error(std::string("resampling failed: ") + error);
    read += used;
    made += got;
    if (got == 0 && used == 0) break;  // flushed (or, never seen, stuck: the rest stays silent)
  }
  return out;
}

}  // namespace ambio::ClockCorrection
