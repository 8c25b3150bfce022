#include "calibration/signal/SubAlign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <span>

#include "audio/eq/Biquad.h"
#include "audio/eq/ParametricEQ.h"
#include "calibration/signal/MeasureDSP.h"
#include "platform/math/Decibel.h"

namespace ambio::SubAlign {

namespace {

using C = std::complex<double>;
using Spectrum = std::vector<C>;

constexpr double kPi = std::numbers::pi;
constexpr std::ptrdiff_t kSearchSamples = 24000;  // first 0.5 s of each slot
constexpr std::ptrdiff_t kLeadSamples = 480;      // 10 ms before the earliest arrival
constexpr std::size_t kWindow = 14400;            // 300 ms
constexpr std::size_t kFadeStart = 11520;         // fade over the last 2880 samples
constexpr std::ptrdiff_t kTransform = 32768;
// An arrival this close to the noise is the noise itself (an unplugged subwoofer, say); one below
// -120 dB is the arithmetic's round-off in a digitally silent slot.
constexpr double kMinimumSnrDb = 15.0;
constexpr float kMinimumPeak = 1e-6f;

// Delays and shifts are shown and applied in 0.1 ms steps, halves away from zero. The tolerance
// keeps a candidate such as 0.05 ms, computed as 0.0499999…, from rounding down.
double roundToTenth(double ms) {
  const double tenths = ms * 10.0;
  return std::round(tenths + std::copysign(1e-9, tenths)) / 10.0;
}

// 10·log10 of |c|², floored at 1e-20 in power.
std::vector<double> db(const Spectrum& s) {
  std::vector<double> out(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = Decibel::fromPower(std::max(std::norm(s[i]), 1e-20));
  return out;
}

// Power average over ±4 neighbouring points.
std::vector<double> smooth(const std::vector<double>& v) {
  std::vector<double> out(v.size());
  const auto count = std::ssize(v);
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const auto lo = std::max<std::ptrdiff_t>(0, i - 4), hi = std::min(count - 1, i + 4);
    double sum = 0.0;
    for (auto j = lo; j <= hi; ++j) sum += Decibel::toPower(v[std::size_t(j)]);
    out[std::size_t(i)] = Decibel::fromPower(sum / double(hi - lo + 1));
  }
  return out;
}

C delayPhasor(double f, double delayMs) { return std::polar(1.0, -2.0 * kPi * f * delayMs / 1000.0); }

// The product over the sections of N(e^jω) / D(e^jω), each |D|² floored at 1e-30.
C equaliserResponse(const std::vector<Biquad>& sections, double f) {
  const double w = 2.0 * kPi * f / MeasureDSP::kSampleRate;
  const C z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
  C h = 1.0;
  for (const auto& s : sections) {
    const C n = s.b0 + s.b1 * z1 + s.b2 * z2;
    const C d = 1.0 + s.a1 * z1 + s.a2 * z2;
    h *= n * std::conj(d) / std::max(std::norm(d), 1e-30);
  }
  return h;
}

struct Analysis {
  std::vector<double> freqs;
  Spectrum mains, sub;
  std::vector<double> weights;  // min(|mains|², |sub|²)

  Spectrum shifted(double delayMs, bool invert) const {
    Spectrum out(sub.size());
    for (std::size_t i = 0; i < sub.size(); ++i) out[i] = sub[i] * delayPhasor(freqs[i], delayMs) * (invert ? -1.0 : 1.0);
    return out;
  }

  // 1 when subwoofer and main speakers add in phase at every weighted frequency.
  double efficiency(const Spectrum& s) const {
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      num += weights[i] * std::norm(mains[i] + s[i]);
      const double both = std::abs(mains[i]) + std::abs(s[i]);
      den += weights[i] * both * both;
    }
    return den > 0.0 ? num / den : 0.0;
  }

  std::vector<double> sumCurve(double delayMs, bool invert) const {
    const auto s = shifted(delayMs, invert);
    Spectrum total(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) total[i] = mains[i] + s[i];
    return smooth(db(total));
  }
};

// Each source's arrival offset within its slot; throws for a source that was not heard.
std::vector<std::ptrdiff_t> arrivalOffsets(std::span<const float> ir, std::ptrdiff_t gap,
                                           std::span<const Source> sources) {
  std::vector<std::ptrdiff_t> offsets;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::ptrdiff_t slot = std::ptrdiff_t(i) * gap;
    const auto a = MeasureDSP::arrival(ir, slot, slot + kSearchSamples, sources[i].isSub);
    if (!a || a->snrDb < kMinimumSnrDb || !(std::abs(a->peak) > kMinimumPeak)) throw Failure(i);
    offsets.push_back(a->index - slot);
  }
  return offsets;
}

// The source's spectrum at the analysis frequencies, through its trim and equaliser.
Spectrum sourceSpectrum(std::span<const float> ir, std::ptrdiff_t start, const Source& source,
                        const std::vector<double>& freqs, MeasureDSP::RealFFT& fft, MeasureDSP::Scratch& scratch) {
  // The scratch's buffers only grow: a later, longer analysis finds them ready.
  if (scratch.samples.size() < kWindow) scratch.samples.resize(kWindow);
  if (scratch.spectrum.size() < std::size_t(kTransform)) scratch.spectrum.resize(std::size_t(kTransform));
  const std::span<float> window = std::span(scratch.samples).first(kWindow);
  std::copy_n(ir.begin() + start, kWindow, window.begin());
  for (std::size_t j = kFadeStart; j < kWindow; ++j)
    window[j] *= static_cast<float>(0.5 + 0.5 * std::cos(kPi * double(j - kFadeStart) / double(kWindow - kFadeStart)));
  // Twice the plain transform (packed format); the efficiencies do not depend on the scale.
  const std::span<float> re = std::span(scratch.spectrum).first(kTransform / 2);
  const std::span<float> im = std::span(scratch.spectrum).subspan(kTransform / 2, kTransform / 2);
  fft.forward(window, re, im);
  const auto sections = ParametricEQ::coefficients(source.eq, MeasureDSP::kSampleRate);
  const double gain = Decibel::toGain(source.trimDb - source.sweepDb);
  Spectrum y(freqs.size());
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const auto k = static_cast<std::size_t>(std::round(freqs[i] * double(kTransform) / MeasureDSP::kSampleRate));
    y[i] = C(re[k], im[k]) * gain * equaliserResponse(sections, freqs[i]);
  }
  return y;
}

// The sweep every source played, made once in the scratch: the calibrator keeps its scratch
// over its analyses.
const MeasureDSP::Sweep& playedSweep(MeasureDSP::Scratch& scratch) {
  MeasureDSP::Sweep& sweep = scratch.calibrationSweep;
  if (sweep.samples.empty()) sweep = MeasureDSP::Sweep(10, 22000, 3.0, 1.0f);
  return sweep;
}

Analysis measure(std::span<const float> recording, std::ptrdiff_t gap, std::span<const Source> sources,
                 MeasureDSP::Scratch& scratch) {
  const auto ir = MeasureDSP::impulseResponse(recording, playedSweep(scratch), scratch);
  const auto offsets = arrivalOffsets(ir, gap, sources);
  // One cut for all sources keeps their arrival times relative to each other as recorded.
  const std::ptrdiff_t s0 =
      std::max<std::ptrdiff_t>(0, (offsets.empty() ? 0 : *std::min_element(offsets.begin(), offsets.end())) - kLeadSamples);

  Analysis a;
  for (double f : MeasureDSP::grid())
    if (f >= 20.0 && f <= 300.0) a.freqs.push_back(f);
  a.mains.assign(a.freqs.size(), 0.0);
  a.sub.assign(a.freqs.size(), 0.0);
  // The long transform is done with its buffers: the short ones reuse them.
  MeasureDSP::RealFFT fft(kTransform, scratch.fft);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::ptrdiff_t start = std::ptrdiff_t(i) * gap + s0;
    if (start < 0 || start + std::ptrdiff_t(kWindow) > std::ssize(ir)) throw Failure(i);
    const auto y = sourceSpectrum(ir, start, sources[i], a.freqs, fft, scratch);
    for (std::size_t k = 0; k < y.size(); ++k) {
      if (sources[i].isSub) {
        a.sub[k] += y[k];
      } else {
        a.mains[k] += y[k] * delayPhasor(a.freqs[k], sources[i].delayMs) * (sources[i].invert ? -1.0 : 1.0);
      }
    }
  }
  a.weights.resize(a.freqs.size());
  for (std::size_t k = 0; k < a.freqs.size(); ++k) a.weights[k] = std::min(std::norm(a.mains[k]), std::norm(a.sub[k]));
  return a;
}

struct Candidate {
  double delayMs = 0;
  bool invert = false;
  double efficiency = 0;
};

// Best subwoofer delay in 0 ... 20 ms: of those within 0.01 of the best, the smallest delay,
// normal polarity first.
Candidate searchDelay(const Analysis& a) {
  std::vector<Candidate> candidates;
  for (int k = 0; k <= 400; ++k)
    for (bool invert : {false, true}) candidates.push_back({k * 0.05, invert, a.efficiency(a.shifted(k * 0.05, invert))});
  double best = 0.0;
  for (const auto& c : candidates) best = std::max(best, c.efficiency);
  for (const auto& c : candidates)
    if (c.efficiency >= best - 0.01) return c;
  return candidates.front();
}

// The main speakers delayed instead (a negative subwoofer delay τ): offered only when it beats
// the chosen delay by more than 0.05; of those within 0.01 of its best, τ closest to 0.
std::optional<Alternative> searchAlternative(const Analysis& a, double maxMainsShiftMs, double after) {
  if (!(maxMainsShiftMs > 0.0)) return std::nullopt;
  std::vector<Candidate> candidates;
  // τ = −max + k·0.05 while τ < 0; the margin keeps rounding from offering τ ≈ 0 (no shift).
  for (int k = 0; k * 0.05 < maxMainsShiftMs - 1e-9; ++k) {
    const double tau = -maxMainsShiftMs + k * 0.05;
    for (bool invert : {false, true}) candidates.push_back({tau, invert, a.efficiency(a.shifted(tau, invert))});
  }
  if (candidates.empty()) return std::nullopt;
  double best = 0.0;
  for (const auto& c : candidates) best = std::max(best, c.efficiency);
  if (!(best > after + 0.05)) return std::nullopt;
  const Candidate* chosen = nullptr;
  for (const auto& c : candidates) {
    if (c.efficiency < best - 0.01) continue;
    if (!chosen || c.delayMs > chosen->delayMs) chosen = &c;  // ties keep the first: normal polarity
  }
  Alternative alt;
  alt.mainsDelayMs = roundToTenth(-chosen->delayMs);
  alt.inverted = chosen->invert;
  alt.efficiency = chosen->efficiency;
  alt.sumAfter = a.sumCurve(chosen->delayMs, chosen->invert);
  return alt;
}

// From the first index whose weight reaches a tenth of the largest to the last one.
HzRange crossoverBand(const Analysis& a) {
  const double largest = a.weights.empty() ? 0.0 : *std::max_element(a.weights.begin(), a.weights.end());
  if (!(largest > 0.0)) return {40, 120};  // nothing overlaps
  std::optional<std::size_t> first, last;
  for (std::size_t k = 0; k < a.weights.size(); ++k) {
    if (a.weights[k] < 0.1 * largest) continue;
    if (!first) first = k;
    last = k;
  }
  return {a.freqs[*first], a.freqs[*last]};
}

}  // namespace

Failure::Failure(std::size_t sourceIndex)
    : index_(sourceIndex),
      description_(sourceIndex == 0 ? "No se oyó el subwoofer en el micrófono."
                                    : "No se oyó uno de los altavoces principales en el micrófono.") {}

Result analyze(std::span<const float> recording, std::ptrdiff_t gap, std::span<const Source> sources,
               double maxMainsShiftMs) {
  MeasureDSP::Scratch scratch;
  return analyze(recording, gap, sources, maxMainsShiftMs, scratch);
}

Result analyze(std::span<const float> recording, std::ptrdiff_t gap, std::span<const Source> sources,
               double maxMainsShiftMs, MeasureDSP::Scratch& scratch) {
  const Analysis a = measure(recording, gap, sources, scratch);
  Result r;
  const auto firstSub = std::find_if(sources.begin(), sources.end(), [](const Source& s) { return s.isSub; });
  if (firstSub != sources.end()) {
    r.currentDelayMs = firstSub->delayMs;
    r.currentInverted = firstSub->invert;
  }
  r.before = a.efficiency(a.shifted(r.currentDelayMs, r.currentInverted));

  const Candidate chosen = searchDelay(a);
  r.after = chosen.efficiency;
  r.delayMs = roundToTenth(chosen.delayMs);
  r.inverted = chosen.invert;
  r.alt = searchAlternative(a, maxMainsShiftMs, r.after);

  r.freqs = a.freqs;
  r.mains = smooth(db(a.mains));
  r.sub = smooth(db(a.sub));
  r.sumBefore = a.sumCurve(r.currentDelayMs, r.currentInverted);
  r.sumAfter = a.sumCurve(chosen.delayMs, chosen.invert);  // the delay before rounding
  r.crossover = crossoverBand(a);
  return r;
}

// ---- Synthetic recording --------------------------------------------------------------------

namespace {

// One filter section over a signal from a zero state, state in double precision.
std::vector<float> filt(const std::vector<float>& x, const Biquad& s) {
  std::vector<float> y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double out = s.b0 * x[n] + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
    x2 = x1, x1 = x[n], y2 = y1, y1 = out;
    y[n] = static_cast<float>(out);
  }
  return y;
}

Biquad section(EQType type, double freq, double q) {
  EQBand band;
  band.type = type;
  band.freq = freq;
  band.gainDb = 0;
  band.q = q;
  band.enabled = true;
  return Biquad::design(band, MeasureDSP::kSampleRate);
}

// A subwoofer (80 Hz 4th-order low pass, 25 Hz high pass) or a main speaker (60 Hz high pass),
// delayed and at 0.8.
std::vector<float> part(bool isSub, double delayMs, const std::vector<float>& sweep) {
  std::vector<float> signal = sweep;
  if (isSub) {
    signal = filt(signal, section(EQType::lowPass, 80, 0.7071));
    signal = filt(signal, section(EQType::lowPass, 80, 0.7071));
    signal = filt(signal, section(EQType::highPass, 25, 0.7071));
  } else {
    signal = filt(signal, section(EQType::highPass, 60, 0.6));
  }
  const double leadSamples = delayMs / 1000.0 * MeasureDSP::kSampleRate;
  std::vector<float> out(leadSamples > 0.0 ? static_cast<std::size_t>(std::min(leadSamples, 1e7)) : 0, 0.0f);
  for (float v : signal) out.push_back(v * 0.8f);
  return out;
}

}  // namespace

std::optional<Result> demo(double latencyMs) {
  const MeasureDSP::Sweep sweep(10, 22000, 3.0, 1.0f);
  const std::ptrdiff_t gap = std::ssize(sweep.samples) + 57600;
  std::vector<float> recording(static_cast<std::size_t>(3 * gap + 48000), 0.0f);
  auto add = [&](const std::vector<float>& p, std::ptrdiff_t at) {
    for (std::size_t i = 0; i < p.size() && at + std::ptrdiff_t(i) < std::ssize(recording); ++i)
      recording[std::size_t(at) + i] += p[i];
  };
  add(part(true, latencyMs, sweep.samples), 0);
  add(part(false, 9, sweep.samples), gap);
  add(part(false, 11, sweep.samples), 2 * gap);
  std::vector<Source> sources(3);
  sources[0].isSub = true;
  sources[1].delayMs = 2;
  try {
    return analyze(recording, gap, sources, 40);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

}  // namespace ambio::SubAlign
