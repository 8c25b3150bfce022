#include "platform/fft/RealFFTWork.h"

#include <fftw3.h>

#include <new>

namespace ambio::platform {

RealFFTWork::RealFFTWork(std::ptrdiff_t n) { reserve(n); }

RealFFTWork::~RealFFTWork() { release(); }

void RealFFTWork::reserve(std::ptrdiff_t n) {
  if (n <= capacity_) return;
  release();
  // fftwf_alloc aligns as the plans were made for, so any plan of a size up to n runs here.
  real_ = fftwf_alloc_real(static_cast<std::size_t>(n));
  bins_ = reinterpret_cast<float*>(fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1)));
  if (!real_ || !bins_) {
    release();
    throw std::bad_alloc();
  }
  capacity_ = n;
}

void RealFFTWork::release() {
  fftwf_free(real_);
  fftwf_free(bins_);
  real_ = nullptr;
  bins_ = nullptr;
  capacity_ = 0;
}

}  // namespace ambio::platform
