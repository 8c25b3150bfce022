#include "platform/fft/RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

namespace ambio::platform {

namespace {

constexpr std::ptrdiff_t kLargestSize = std::ptrdiff_t{1} << 30;

}  // namespace

// One forward and one inverse plan per size, made once and kept for the life of the process.
// Executing them through the new-array interface on each instance's own buffers is safe from
// several threads at once; only the planner needs the lock.
struct RealFFTPlans {
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
};

namespace {

class PlanCache {
 public:
  ~PlanCache() {
    for (auto& [n, plans] : plans_) {
      fftwf_destroy_plan(plans->forward);
      fftwf_destroy_plan(plans->inverse);
    }
  }

  const RealFFTPlans* get(std::ptrdiff_t n, float* real, fftwf_complex* bins) {
    std::lock_guard lock(mutex_);
    auto& slot = plans_[n];
    if (!slot) {
      // FFTW_ESTIMATE leaves the buffers untouched and keeps planning cheap and repeatable.
      auto plans = std::make_unique<RealFFTPlans>();
      plans->forward = fftwf_plan_dft_r2c_1d(static_cast<int>(n), real, bins, FFTW_ESTIMATE);
      plans->inverse = fftwf_plan_dft_c2r_1d(static_cast<int>(n), bins, real, FFTW_ESTIMATE);
      if (!plans->forward || !plans->inverse) throw std::runtime_error("FFT plan failed");
      slot = std::move(plans);
    }
    return slot.get();
  }

 private:
  std::mutex mutex_;
  std::map<std::ptrdiff_t, std::unique_ptr<RealFFTPlans>> plans_;
};

PlanCache& planCache() {
  static PlanCache cache;
  return cache;
}

}  // namespace

std::ptrdiff_t RealFFT::sizeFor(std::ptrdiff_t minSize) {
  if (minSize > kLargestSize) throw std::length_error("FFT size too large");
  return static_cast<std::ptrdiff_t>(std::bit_ceil(static_cast<std::size_t>(std::max<std::ptrdiff_t>(minSize, 2))));
}

RealFFT::RealFFT(std::ptrdiff_t minSize)
    : n_(sizeFor(minSize)), log2n_(static_cast<unsigned>(std::countr_zero(static_cast<std::size_t>(n_)))) {
  real_ = fftwf_alloc_real(static_cast<std::size_t>(n_));
  complex_ = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<std::size_t>(n_ / 2 + 1)));
  if (!real_ || !complex_) {
    fftwf_free(real_);
    fftwf_free(complex_);
    throw std::bad_alloc();
  }
  try {
    plans_ = planCache().get(n_, real_, reinterpret_cast<fftwf_complex*>(complex_));
  } catch (...) {
    fftwf_free(real_);
    fftwf_free(complex_);
    throw;
  }
}

RealFFT::~RealFFT() {
  fftwf_free(real_);
  fftwf_free(complex_);
}

RealFFT::Packed RealFFT::forward(std::span<const float> signal) {
  Packed out{std::vector<float>(static_cast<std::size_t>(n_ / 2)), std::vector<float>(static_cast<std::size_t>(n_ / 2))};
  forward(signal, out.re, out.im);
  return out;
}

void RealFFT::forward(std::span<const float> signal, std::span<float> re, std::span<float> im) {
  const auto half = static_cast<std::size_t>(n_ / 2);
  if (re.size() < half || im.size() < half) throw std::invalid_argument("FFT output too short");
  const auto count = std::min(signal.size(), static_cast<std::size_t>(n_));
  std::copy_n(signal.begin(), count, real_);
  std::fill(real_ + count, real_ + n_, 0.0f);
  fftwf_execute_dft_r2c(plans_->forward, real_, reinterpret_cast<fftwf_complex*>(complex_));
  // Packed layout: everything doubled, the real Nyquist term parked in im[0].
  re[0] = 2.0f * complex_[0];
  im[0] = 2.0f * complex_[2 * half];
  for (std::size_t k = 1; k < half; ++k) {
    re[k] = 2.0f * complex_[2 * k];
    im[k] = 2.0f * complex_[2 * k + 1];
  }
}

std::vector<float> RealFFT::inverse(std::span<const float> re, std::span<const float> im) {
  std::vector<float> out(static_cast<std::size_t>(n_));
  inverse(re, im, out);
  return out;
}

void RealFFT::inverse(std::span<const float> re, std::span<const float> im, std::span<float> out) {
  const auto half = static_cast<std::size_t>(n_ / 2);
  if (out.size() < static_cast<std::size_t>(n_)) throw std::invalid_argument("FFT output too short");
  auto at = [](std::span<const float> part, std::size_t k) { return k < part.size() ? part[k] : 0.0f; };
  complex_[0] = at(re, 0);
  complex_[1] = 0.0f;
  complex_[2 * half] = at(im, 0);
  complex_[2 * half + 1] = 0.0f;
  for (std::size_t k = 1; k < half; ++k) {
    complex_[2 * k] = at(re, k);
    complex_[2 * k + 1] = at(im, k);
  }
  // The unnormalised c2r of the doubled spectrum yields 2n·x.
  fftwf_execute_dft_c2r(plans_->inverse, reinterpret_cast<fftwf_complex*>(complex_), real_);
  const float scale = 1.0f / (2.0f * static_cast<float>(n_));
  for (std::ptrdiff_t i = 0; i < n_; ++i) out[static_cast<std::size_t>(i)] = real_[i] * scale;
}

}  // namespace ambio::platform
