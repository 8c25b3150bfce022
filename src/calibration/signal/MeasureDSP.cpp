#include "calibration/signal/MeasureDSP.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <numbers>

#include "platform/math/Decibel.h"

namespace ambio::MeasureDSP {

namespace {

constexpr double kPi = std::numbers::pi;

// Raised-cosine ramp from 0 (x = 0) to 1 (x = 1).
double riseCos(double x) { return 0.5 - 0.5 * std::cos(kPi * x); }

// The first n values of a scratch buffer, grown when shorter, never shrunk: an analysis after a
// longer one finds its memory ready.
template <typename T>
std::span<T> firstOf(std::vector<T>& buffer, std::size_t n) {
  if (buffer.size() < n) buffer.resize(n);
  return std::span(buffer).first(n);
}

}  // namespace

const std::vector<double>& grid() {
  // Function-local static: initialised once, safely against concurrent first use.
  static const std::vector<double> points = [] {
    std::vector<double> g;
    const double step = std::pow(2.0, 1.0 / 48.0);
    for (double f = 15.0; f <= 20000.0; f *= step) g.push_back(f);
    return g;
  }();
  return points;
}

// ---- Sweep ----------------------------------------------------------------------------------

Sweep::Sweep(double f1In, double f2In, double seconds, float amplitude) : f1(f1In), f2(f2In) {
  const double length = kSampleRate * seconds;
  const bool validTime = std::isfinite(length) && length >= 0 && length < 2147483648.0;
  const bool validBand = std::isfinite(f1) && std::isfinite(f2) && f1 > 0 && f2 > f1;
  if (!validTime || !validBand) return;
  const auto count = static_cast<std::ptrdiff_t>(length);
  const double sweepRate = seconds / std::log(f2 / f1);  // L: seconds per e-fold of frequency
  samples.resize(static_cast<std::size_t>(count));
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    double s = std::sin(2.0 * kPi * f1 * sweepRate * (std::exp(double(i) / kSampleRate / sweepRate) - 1.0));
    if (i <= 2399) s *= riseCos(double(i) / 2400.0);
    if (i >= count - 240) s *= riseCos(double(count - 1 - i) / 240.0);
    samples[static_cast<std::size_t>(i)] = static_cast<float>(s) * amplitude;
  }
}

// ---- Impulse response -----------------------------------------------------------------------

namespace {

// Deconvolution weight: a log-frequency raised cosine over the sweep's first octave, flat, then
// a linear-frequency raised cosine down to 0 at the top of the band.
double deconvolutionWeight(double f, double f1, double fHi, double fTop) {
  if (f < 2.0 * f1) return riseCos(std::log(f / f1) / std::numbers::ln2);
  if (f <= fHi) return 1.0;
  return 0.5 + 0.5 * std::cos(kPi * (f - fHi) / (fTop - fHi));
}

// Writes the n samples of the response to `out` (n = fft.n()); the sweep's spectrum goes to
// `sweepSpectrum`, n floats.
void deconvolve(std::span<const float> recording, const Sweep& sweep, RealFFT& fft, std::span<float> sweepSpectrum,
                std::span<float> out) {
  const auto n = fft.n();
  const auto half = static_cast<std::size_t>(n / 2);
  const bool validBand = std::isfinite(sweep.f1) && std::isfinite(sweep.f2) && sweep.f1 > 0 && sweep.f2 > sweep.f1;
  if (!validBand) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }

  // The recording's spectrum lives in the result's two halves until the inverse overwrites it.
  const std::span<float> yRe = out.first(half), yIm = out.subspan(half, half);
  fft.forward(recording, yRe, yIm);
  const std::span<float> sRe = sweepSpectrum.first(half), sIm = sweepSpectrum.subspan(half, half);
  fft.forward(sweep.samples, sRe, sIm);

  float largest = 0.0f;
  for (std::size_t k = 1; k < half; ++k) largest = std::max(largest, sRe[k] * sRe[k] + sIm[k] * sIm[k]);
  const float epsilon = 1e-7f * largest;
  // A silent sweep has nothing to divide by: no arrival rather than 0/0.
  if (!(epsilon > 0.0f) || !std::isfinite(epsilon)) {
    std::fill(out.begin(), out.end(), 0.0f);
    return;
  }

  const double fTop = std::min(sweep.f2, kSampleRate / 2.0);
  const double fHi = 0.92 * fTop;
  const double df = kSampleRate / double(n);  // exact: n is a power of two
  yRe[0] = yIm[0] = 0.0f;                     // DC and Nyquist
  for (std::size_t k = 1; k < half; ++k) {
    const double f = double(k) * df;
    if (!(f > sweep.f1 && f < fTop)) {
      yRe[k] = yIm[k] = 0.0f;
      continue;
    }
    const auto w = static_cast<float>(deconvolutionWeight(f, sweep.f1, fHi, fTop));
    // Both spectra are doubled by the packed format, so the ratio needs the 2 back.
    const float d = (sRe[k] * sRe[k] + sIm[k] * sIm[k] + epsilon) / (2.0f * w);
    const float re = (sRe[k] * yRe[k] + sIm[k] * yIm[k]) / d;
    const float im = (sRe[k] * yIm[k] - sIm[k] * yRe[k]) / d;
    yRe[k] = re;
    yIm[k] = im;
  }
  fft.inverse(yRe, yIm, out);  // reads both halves into its own buffer before writing
}

}  // namespace

std::vector<float> impulseResponse(std::span<const float> recording, const Sweep& sweep) {
  Scratch scratch;
  impulseResponse(recording, sweep, scratch);
  return std::move(scratch.impulseResponse);  // a fresh scratch's holds just the n samples
}

std::span<const float> impulseResponse(std::span<const float> recording, const Sweep& sweep, Scratch& scratch) {
  RealFFT fft(static_cast<std::ptrdiff_t>(recording.size() + sweep.samples.size()), scratch.fft);
  const auto n = static_cast<std::size_t>(fft.n());
  const auto result = firstOf(scratch.impulseResponse, n);
  deconvolve(recording, sweep, fft, firstOf(scratch.spectrum, n), result);
  return result;
}

// ---- Arrival --------------------------------------------------------------------------------

namespace {

// Local peak within 1 ms after the first crossing of 35 % of the global peak.
std::optional<std::ptrdiff_t> broadbandArrival(std::span<const float> ir, std::ptrdiff_t first, std::ptrdiff_t end) {
  float m = 0.0f;
  std::ptrdiff_t c = first;
  for (std::ptrdiff_t i = first; i < end; ++i) {
    if (std::abs(ir[i]) > m) {
      m = std::abs(ir[i]);
      c = i;
    }
  }
  if (!(m > 0.0f)) return std::nullopt;
  std::ptrdiff_t r = std::max(first, c - 720);
  while (r < c && std::abs(ir[r]) < 0.35f * m) ++r;
  std::ptrdiff_t index = r;
  for (std::ptrdiff_t i = r; i < std::min(r + 48, end); ++i)
    if (std::abs(ir[i]) > std::abs(ir[index])) index = i;
  return index;
}

// Onset of the energy in a trailing 4 ms window, moved back by half the window.
std::optional<std::ptrdiff_t> lowFrequencyArrival(std::span<const float> ir, std::ptrdiff_t first, std::ptrdiff_t end) {
  std::vector<float> energy(static_cast<std::size_t>(end - first));
  float running = 0.0f;
  float p = 0.0f;
  for (std::ptrdiff_t j = first; j < end; ++j) {
    running += ir[j] * ir[j];
    if (j - 192 >= first) running -= ir[j - 192] * ir[j - 192];
    energy[static_cast<std::size_t>(j - first)] = running;
    p = std::max(p, running);
  }
  if (!(p > 0.0f)) return std::nullopt;
  const auto onset = std::find_if(energy.begin(), energy.end(), [&](float e) { return e >= 0.5f * p; }) - energy.begin();
  return first + std::max<std::ptrdiff_t>(0, onset - 96);
}

// Root mean square 600 to 800 ms after the arrival; 0 when that stretch is empty.
double noiseAfter(std::span<const float> ir, std::ptrdiff_t index) {
  const std::ptrdiff_t lo = index + 28800;
  const std::ptrdiff_t hi = std::min<std::ptrdiff_t>(index + 38400, std::ssize(ir));
  if (hi <= lo) return 0.0;
  double sum = 0.0;
  for (std::ptrdiff_t i = lo; i < hi; ++i) sum += double(ir[i]) * double(ir[i]);
  return std::sqrt(sum / double(hi - lo));
}

float largestSignedSample(std::span<const float> ir, std::ptrdiff_t lo, std::ptrdiff_t hi) {
  float peak = 0.0f;
  for (std::ptrdiff_t i = lo; i < hi; ++i)
    if (std::abs(ir[i]) > std::abs(peak)) peak = ir[i];
  return peak;
}

}  // namespace

std::optional<Arrival> arrival(std::span<const float> ir, std::ptrdiff_t from, std::ptrdiff_t to, bool lowFrequency) {
  const std::ptrdiff_t first = std::max<std::ptrdiff_t>(from, 0);
  const std::ptrdiff_t end = std::min<std::ptrdiff_t>(to, std::ssize(ir));
  if (end - first < 101) return std::nullopt;
  const auto index = lowFrequency ? lowFrequencyArrival(ir, first, end) : broadbandArrival(ir, first, end);
  if (!index) return std::nullopt;

  Arrival result;
  result.index = *index;
  result.peak = lowFrequency
                    ? largestSignedSample(ir, std::max(first, *index - 48), std::min(end, *index + 240))
                    : ir[*index];
  const double noise = noiseAfter(ir, *index);
  // A zero peak over real noise would read -inf: floor it like any other level.
  result.snrDb = noise > 0.0 ? std::max(kFloorDb, Decibel::fromGain(std::abs(double(result.peak)) / noise, kFloorDb)) : 99.0;
  return result;
}

// ---- Polarity -------------------------------------------------------------------------------

namespace {

// Band pass flat from about 212 to 849 Hz, half-octave raised-cosine skirts to 150 and 1200 Hz.
double polarityWeight(double f) {
  if (!(f > 150.0 && f < 1200.0)) return 0.0;
  const double a1 = std::min(2.0 * std::log2(f / 150.0), 1.0);
  const double a2 = std::min(2.0 * std::log2(1200.0 / f), 1.0);
  return riseCos(a1) * riseCos(a2);
}

}  // namespace

std::optional<bool> polarity(std::span<const float> ir, std::ptrdiff_t at) {
  if (at - 96 < 0 || std::ssize(ir) - 4000 < at) return std::nullopt;
  constexpr std::ptrdiff_t kSize = 8192;
  RealFFT fft(kSize);
  auto spectrum = fft.forward(ir.subspan(static_cast<std::size_t>(at - 96), 4096));
  spectrum.re[0] = 0.0f;
  spectrum.im[0] = 0.0f;
  for (std::size_t k = 1; k < kSize / 2; ++k) {
    const auto w = static_cast<float>(polarityWeight(double(k) * kSampleRate / double(kSize)));
    spectrum.re[k] *= w;
    spectrum.im[k] *= w;
  }
  const auto filtered = fft.inverse(spectrum.re, spectrum.im);
  // 0.5 ms before to 3 ms after the arrival.
  const auto [lowest, highest] = std::minmax_element(filtered.begin() + 72, filtered.begin() + 241);
  const float p = std::max(*highest, 0.0f);
  const float q = std::max(-*lowest, 0.0f);
  if (!(p > 0.0f) && !(q > 0.0f)) return std::nullopt;
  if (p > 1.4f * q) return false;
  if (q > 1.4f * p) return true;
  return std::nullopt;
}

// ---- Response and smoothing -----------------------------------------------------------------

namespace {

// Smoothing width in octaves: 1/12 up to 200 Hz, 1/3 from 2 kHz, log-linear in between.
double smoothingOctaves(double f) {
  if (f <= 200.0) return 1.0 / 12.0;
  if (f >= 2000.0) return 1.0 / 3.0;
  return 1.0 / 12.0 + 0.25 * std::log10(f / 200.0);
}

// smooth() with its running sums in `sums`.
std::vector<double> smoothWith(std::span<const double> power, double df, std::vector<long double>& sums) {
  const auto& freqs = grid();
  std::vector<double> out(freqs.size(), Decibel::fromPower(1e-20));
  const auto count = std::ssize(power);
  if (count == 0 || !(df > 0.0) || !std::isfinite(df)) return out;

  // Long double prefix sums keep the quiet top octaves from drowning in the loud bass's sum.
  const auto prefix = firstOf(sums, power.size() + 1);
  prefix[0] = 0.0L;
  for (std::size_t k = 0; k < power.size(); ++k) prefix[k + 1] = prefix[k] + power[k];

  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const double f = freqs[i];
    const double b = smoothingOctaves(f);
    const double x = f / df;
    const double loBin = std::ceil(std::pow(2.0, -b / 2.0) * x);
    const double hiBin = std::floor(std::pow(2.0, b / 2.0) * x);
    double g;
    if (hiBin >= loBin && loBin >= 1.0 && loBin <= double(count - 1)) {
      const auto lo = static_cast<std::size_t>(loBin);
      const auto top = static_cast<std::size_t>(std::min(hiBin, double(count - 1)));
      g = static_cast<double>((prefix[top + 1] - prefix[lo]) / static_cast<long double>(top - lo + 1));
    } else {
      // No whole bin in the band (or it reaches bin 0 or past the end): interpolate.
      const double h = std::floor(std::min(x, double(count)));
      const auto h0 = static_cast<std::size_t>(std::min(h, double(count - 1)));
      const auto h1 = static_cast<std::size_t>(std::min(h + 1.0, double(count - 1)));
      g = power[h0] + (x - h) * (power[h1] - power[h0]);
    }
    out[i] = Decibel::fromPower(std::max(g, 1e-20));
  }
  return out;
}

}  // namespace

std::vector<double> response(std::span<const float> ir, std::ptrdiff_t start, double lengthSeconds) {
  Scratch scratch;
  return response(ir, start, lengthSeconds, scratch);
}

std::vector<double> response(std::span<const float> ir, std::ptrdiff_t start, double lengthSeconds, Scratch& scratch) {
  const std::ptrdiff_t s = std::max<std::ptrdiff_t>(0, start - 48);
  const double wanted = lengthSeconds * kSampleRate;
  const std::ptrdiff_t wantedCount =
      std::isfinite(wanted) && wanted > 0 ? static_cast<std::ptrdiff_t>(std::min(wanted, 1e12)) : 0;
  const std::ptrdiff_t c = std::min(std::ssize(ir) - s, wantedCount);
  if (c <= 1000) return std::vector<double>(grid().size(), kFloorDb);

  const auto windowed = firstOf(scratch.samples, static_cast<std::size_t>(c));
  std::copy_n(ir.begin() + s, c, windowed.begin());
  const std::ptrdiff_t q = c / 5;
  const std::ptrdiff_t b = c - q;
  for (std::ptrdiff_t i = 0; i < 48; ++i) windowed[static_cast<std::size_t>(i)] *= static_cast<float>(riseCos(double(i) / 48.0));
  for (std::ptrdiff_t i = b; i < c; ++i)
    windowed[static_cast<std::size_t>(i)] *= static_cast<float>(0.5 + 0.5 * std::cos(kPi * double(i - b) / double(q)));

  RealFFT fft(std::max<std::ptrdiff_t>(c, 32768), scratch.fft);
  const auto half = static_cast<std::size_t>(fft.n() / 2);
  const auto spectrum = firstOf(scratch.spectrum, 2 * half);
  const auto re = spectrum.first(half), im = spectrum.subspan(half);
  fft.forward(windowed, re, im);
  const auto power = firstOf(scratch.power, half);
  // The packed spectrum is doubled: ×0.25 gives |X|², so a unit impulse reads 0 dB.
  for (std::size_t k = 1; k < half; ++k) power[k] = (double(re[k]) * re[k] + double(im[k]) * im[k]) * 0.25;
  power[0] = power[1];
  return smoothWith(power, kSampleRate / double(fft.n()), scratch.sums);
}

std::vector<double> smooth(std::span<const double> power, double df) {
  std::vector<long double> sums;
  return smoothWith(power, df, sums);
}

// ---- Averages and levels --------------------------------------------------------------------

std::vector<double> average(const std::vector<std::vector<double>>& curves) {
  if (curves.empty()) return {};
  if (curves.size() == 1) return curves.front();
  std::vector<double> out(curves.front().size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    double sum = 0.0;
    int present = 0;
    for (const auto& curve : curves) {
      // A shorter curve simply has no say beyond its end.
      if (i >= curve.size()) continue;
      sum += Decibel::toPower(curve[i]);
      ++present;
    }
    out[i] = Decibel::fromPower(sum / present);
  }
  return out;
}

double bandLevel(std::span<const double> response, HzRange band) {
  const auto& freqs = grid();
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < std::min(freqs.size(), response.size()); ++i) {
    if (!band.contains(freqs[i])) continue;
    sum += Decibel::toPower(response[i]);
    ++count;
  }
  return count == 0 ? kFloorDb : Decibel::fromPower(sum / count);
}

double bandPowerDb(std::span<const float> signal, HzRange band) {
  const auto count = signal.size();
  if (count <= 64) return kBandPowerFloorDb;
  std::vector<float> windowed(signal.begin(), signal.end());
  for (std::size_t i = 0; i < count; ++i)
    windowed[i] *= static_cast<float>(0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(count - 1)));
  RealFFT fft(static_cast<std::ptrdiff_t>(count));
  const auto spectrum = fft.forward(windowed);
  double sum = 0.0;
  for (std::size_t k = 1; k < static_cast<std::size_t>(fft.n() / 2); ++k) {
    if (!band.contains(double(k) * kSampleRate / double(fft.n()))) continue;
    sum += double(spectrum.re[k]) * spectrum.re[k] + double(spectrum.im[k]) * spectrum.im[k];
  }
  return sum > 0.0 ? Decibel::fromPower(sum) : kBandPowerFloorDb;
}

// ---- Pink noise -----------------------------------------------------------------------------

std::vector<float> pinkNoise(std::ptrdiff_t count) {
  RealFFT fft(count);
  const auto n = fft.n();
  const auto half = static_cast<std::size_t>(n / 2);
  std::vector<float> re(half, 0.0f), im(half, 0.0f);
  // Knuth's MMIX linear congruential generator, restarted on every call.
  std::uint64_t state = 11400714819323198485ull;
  constexpr float kPiFloat = 0x1.921fb4p+1f;  // π rounded toward zero to single precision
  for (std::size_t k = 1; k < half; ++k) {
    const double f = double(k) * kSampleRate / double(n);
    if (f < 20.0 || f > 20000.0) continue;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto u = static_cast<float>(double(state >> 11) * 0x1.0p-53);
    const float phase = (2.0f * u - 1.0f) * kPiFloat;
    const auto amplitude = static_cast<float>(1.0 / std::sqrt(f));
    re[k] = std::cos(phase) * amplitude;
    im[k] = std::sin(phase) * amplitude;
  }
  auto noise = fft.inverse(re, im);
  float peak = 0.0f;
  for (float v : noise) peak = std::max(peak, std::abs(v));
  if (peak > 0.0f)
    for (float& v : noise) v /= peak;
  return noise;
}

}  // namespace ambio::MeasureDSP
