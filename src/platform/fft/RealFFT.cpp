#include "platform/fft/RealFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ambio::platform {

namespace {

constexpr std::ptrdiff_t kLargestSize = std::ptrdiff_t{1} << 30;

}  // namespace

// One forward and one inverse plan per size, made when first needed and kept until released
// while no instance uses them. Executing them through the new-array interface on each
// instance's work buffers is safe from several threads at once; making and destroying them
// needs the lock.
struct RealFFTPlans {
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
  ~RealFFTPlans() {
    if (forward) fftwf_destroy_plan(forward);
    if (inverse) fftwf_destroy_plan(inverse);
  }
};

namespace {

class PlanCache {
 public:
  std::shared_ptr<const RealFFTPlans> get(std::ptrdiff_t n, float* real, fftwf_complex* bins) {
    std::lock_guard lock(mutex_);
    auto& slot = plans_[n];
    if (!slot) {
      // FFTW_ESTIMATE leaves the buffers untouched and keeps planning cheap and repeatable.
      auto plans = std::make_shared<RealFFTPlans>();
      plans->forward = fftwf_plan_dft_r2c_1d(static_cast<int>(n), real, bins, FFTW_ESTIMATE);
      plans->inverse = fftwf_plan_dft_c2r_1d(static_cast<int>(n), bins, real, FFTW_ESTIMATE);
      if (!plans->forward || !plans->inverse) throw std::runtime_error("FFT plan failed");
      slot = std::move(plans);
    }
    return slot;
  }

  // Only get() hands out references, under the lock: a plan the cache alone holds cannot be
  // taken meanwhile, so it is destroyed here, under the lock.
  void releaseIdle() {
    std::lock_guard lock(mutex_);
    std::erase_if(plans_, [](const auto& entry) { return entry.second.use_count() == 1; });
  }

 private:
  std::mutex mutex_;
  std::map<std::ptrdiff_t, std::shared_ptr<RealFFTPlans>> plans_;
};

PlanCache& planCache() {
  static PlanCache cache;
  return cache;
}

fftwf_complex* bins(const RealFFTWork& work) { return reinterpret_cast<fftwf_complex*>(work.bins()); }

}  // namespace

std::ptrdiff_t RealFFT::sizeFor(std::ptrdiff_t minSize) {
  if (minSize > kLargestSize) throw std::length_error("FFT size too large");
  return static_cast<std::ptrdiff_t>(std::bit_ceil(static_cast<std::size_t>(std::max<std::ptrdiff_t>(minSize, 2))));
}

RealFFT::RealFFT(std::ptrdiff_t minSize)
    : n_(sizeFor(minSize)),
      log2n_(static_cast<unsigned>(std::countr_zero(static_cast<std::size_t>(n_)))),
      ownWork_(std::make_unique<RealFFTWork>(n_)),
      work_(ownWork_.get()),
      plans_(planCache().get(n_, work_->real(), bins(*work_))) {}

RealFFT::RealFFT(std::ptrdiff_t minSize, RealFFTWork& work)
    : n_(sizeFor(minSize)), log2n_(static_cast<unsigned>(std::countr_zero(static_cast<std::size_t>(n_)))), work_(&work) {
  work.reserve(n_);
  plans_ = planCache().get(n_, work.real(), bins(work));
}

RealFFT::~RealFFT() = default;

void RealFFT::releaseIdlePlans() { planCache().releaseIdle(); }

RealFFT::Packed RealFFT::forward(std::span<const float> signal) {
  Packed out{std::vector<float>(static_cast<std::size_t>(n_ / 2)), std::vector<float>(static_cast<std::size_t>(n_ / 2))};
  forward(signal, out.re, out.im);
  return out;
}

void RealFFT::forward(std::span<const float> signal, std::span<float> re, std::span<float> im) {
  const auto half = static_cast<std::size_t>(n_ / 2);
  if (re.size() < half || im.size() < half) throw std::invalid_argument("FFT output too short");
  float* const real = work_->real();
  fftwf_complex* const spectrum = bins(*work_);
  const auto count = std::min(signal.size(), static_cast<std::size_t>(n_));
  std::copy_n(signal.begin(), count, real);
  std::fill(real + count, real + n_, 0.0f);
  fftwf_execute_dft_r2c(plans_->forward, real, spectrum);
  // Packed layout: everything doubled, the real Nyquist term parked in im[0].
  re[0] = 2.0f * spectrum[0][0];
  im[0] = 2.0f * spectrum[half][0];
  for (std::size_t k = 1; k < half; ++k) {
    re[k] = 2.0f * spectrum[k][0];
    im[k] = 2.0f * spectrum[k][1];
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
  float* const real = work_->real();
  fftwf_complex* const spectrum = bins(*work_);
  auto at = [](std::span<const float> part, std::size_t k) { return k < part.size() ? part[k] : 0.0f; };
  spectrum[0][0] = at(re, 0);
  spectrum[0][1] = 0.0f;
  spectrum[half][0] = at(im, 0);
  spectrum[half][1] = 0.0f;
  for (std::size_t k = 1; k < half; ++k) {
    spectrum[k][0] = at(re, k);
    spectrum[k][1] = at(im, k);
  }
  // The unnormalised c2r of the doubled spectrum yields 2n·x.
  fftwf_execute_dft_c2r(plans_->inverse, spectrum, real);
  const float scale = 1.0f / (2.0f * static_cast<float>(n_));
  for (std::ptrdiff_t i = 0; i < n_; ++i) out[static_cast<std::size_t>(i)] = real[i] * scale;
}

}  // namespace ambio::platform
