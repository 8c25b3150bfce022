#pragma once
// The work buffers a real FFT transforms in: n real samples and n/2 + 1 complex bins, aligned as
// FFTW's plans expect. A RealFFT makes its own for one transform and frees them with itself; a
// caller that runs many long transforms one after another lends the same buffers to each, so
// that their pages are faulted in once instead of at every transform.
//
// Threads: one transform at a time. The buffers grow to the largest size asked for and keep it
// until the object goes.
#include <cstddef>

namespace ambio::platform {

class RealFFTWork {
 public:
  RealFFTWork() = default;
  // Buffers for a transform of n points from the start.
  explicit RealFFTWork(std::ptrdiff_t n);
  ~RealFFTWork();
  RealFFTWork(const RealFFTWork&) = delete;
  RealFFTWork& operator=(const RealFFTWork&) = delete;

  // Makes room for a transform of n points; keeps the buffers when they are large enough.
  // Throws std::bad_alloc, leaving no buffers, when the memory is not there.
  void reserve(std::ptrdiff_t n);
  // The largest transform the buffers hold now (0 before any).
  std::ptrdiff_t capacity() const { return capacity_; }

  float* real() const { return real_; }
  // Interleaved complex values: re, im, re, im ...
  float* bins() const { return bins_; }

 private:
  void release();

  std::ptrdiff_t capacity_ = 0;
  float* real_ = nullptr;
  float* bins_ = nullptr;
};

}  // namespace ambio::platform
