#pragma once
// The calibration's signal toolkit: test signals (logarithmic sweep, pink noise) and the
// analysis of microphone recordings (impulse response, arrival, polarity, smoothed response on
// a fixed frequency grid, band levels). Pure functions at the one system rate of 48000 Hz; the
// only shared datum is the grid, built once. Safe to call from several threads at once.
//
// Levels combine in power, never in dB. Floors: -120 dB for a response or band level with
// nothing to measure, -200 dB for a band power with nothing to measure.
//
// The long transforms' memory: each call makes and frees its own, unless its caller lends a
// Scratch that outlives it (the calibrator's analyses, one after another).
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "calibration/signal/HzRange.h"
#include "platform/fft/RealFFT.h"

namespace ambio::MeasureDSP {

inline constexpr double kSampleRate = 48000.0;
inline constexpr double kFloorDb = -120.0;
inline constexpr double kBandPowerFloorDb = -200.0;

using RealFFT = platform::RealFFT;

// 499 frequencies from 15 Hz, 48 per octave, every one at most 20000 Hz.
const std::vector<double>& grid();

// A logarithmic sine sweep from f1 to f2 with a 50 ms fade-in and a 5 ms fade-out.
struct Sweep {
  double f1 = 0;
  double f2 = 0;
  std::vector<float> samples;

  Sweep() = default;
  // A duration that is negative or not finite, or frequencies that are not 0 < f1 < f2,
  // give no samples.
  Sweep(double f1, double f2, double seconds, float amplitude);
};

struct Arrival {
  std::ptrdiff_t index = 0;  // sample index in the impulse response
  float peak = 0;            // signed sample at or near the arrival
  double snrDb = 0;          // peak against the noise 600-800 ms later; 99 when there is none
};

// Memory one analysis after another may reuse: the buffers of the long transforms and what is
// made from them. Grows to the largest analysis and keeps that size; one analysis at a time.
struct Scratch {
  platform::RealFFTWork fft;           // the transforms' work buffers
  std::vector<float> impulseResponse;  // the last impulse response made here
  std::vector<float> spectrum;         // a packed spectrum: re in the first half, im in the second
  std::vector<float> samples;          // a windowed stretch of a signal
  std::vector<double> power;           // a power spectrum
  std::vector<long double> sums;       // its running sums, for smoothing
  Sweep calibrationSweep;              // 10 Hz to 22 kHz, 3 s, amplitude 1, once an analysis made it
};

// Regularised deconvolution of the recording by the played sweep: n samples (n = FFT size for
// both lengths together), circular, with a recording equal to the sweep giving a unit impulse
// at 0. A silent sweep or invalid sweep frequencies give all zeros.
std::vector<float> impulseResponse(std::span<const float> recording, const Sweep& sweep);
// The same in `scratch`: the result lives there until the next impulse response made in it.
std::span<const float> impulseResponse(std::span<const float> recording, const Sweep& sweep, Scratch& scratch);

// The first arrival in ir[from, to): broadband (first strong peak) or low-frequency (energy
// onset, for the subwoofer). None for fewer than 101 samples or silence.
std::optional<Arrival> arrival(std::span<const float> ir, std::ptrdiff_t from, std::ptrdiff_t to,
                               bool lowFrequency);

// True for inverted, false for normal; none when undecided or too close to either end.
std::optional<bool> polarity(std::span<const float> ir, std::ptrdiff_t at);

// Smoothed magnitude response on the grid of lengthSeconds of ir from 1 ms before start.
std::vector<double> response(std::span<const float> ir, std::ptrdiff_t start, double lengthSeconds);
// The same with the transform's memory in `scratch` (ir may be the scratch's impulse response).
std::vector<double> response(std::span<const float> ir, std::ptrdiff_t start, double lengthSeconds, Scratch& scratch);

// Fractional-octave smoothing of a power spectrum sampled at k·df, in dB on the grid.
std::vector<double> smooth(std::span<const double> power, double df);

// Power average of several responses, point by point, over the length of the first.
std::vector<double> average(const std::vector<std::vector<double>>& curves);

// Power average of the response's grid points inside the band; -120 when there are none.
double bandLevel(std::span<const double> response, HzRange band);

// Relative power of a signal within the band (Hann window); -200 for 64 samples or fewer.
double bandPowerDb(std::span<const float> signal, HzRange band);

// One period of pink noise (20 Hz - 20 kHz), the same on every call for the same size; the
// length is the FFT size for count, and the peak magnitude is exactly 1.
std::vector<float> pinkNoise(std::ptrdiff_t count);

}  // namespace ambio::MeasureDSP
