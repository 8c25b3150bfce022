#pragma once
// Power-of-two real FFT in the packed split-complex layout the calibration maths is written
// for: the forward transform is unscaled and returns twice the plain DFT, with the DC term in
// re[0] and the Nyquist term in im[0]; the inverse scales by 1/(2n), so inverse(forward(x))
// gives x back. Built on FFTW (single precision).
//
// Threads: any number of instances may transform at once on different threads, each instance on
// one thread at a time. Plans are shared by the instances of one size and made under a lock,
// since FFTW's planner is not thread-safe; they are kept until `releaseIdlePlans`. An instance
// transforms in work buffers of about 8·n bytes: its own, freed with it, or those its caller
// lends (RealFFTWork), kept for the caller's next transform.
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "platform/fft/RealFFTWork.h"

namespace ambio::platform {

struct RealFFTPlans;

class RealFFT {
 public:
  // re[0] = 2·X[0], im[0] = 2·X[n/2], re[k] + i·im[k] = 2·X[k] for 1 ≤ k < n/2.
  struct Packed {
    std::vector<float> re;
    std::vector<float> im;
  };

  // Size n = the smallest power of two that is at least minSize and at least 2.
  explicit RealFFT(std::ptrdiff_t minSize);
  // The same, transforming in `work` (grown to n if smaller), which must outlive the instance
  // and serve no other transform meanwhile.
  RealFFT(std::ptrdiff_t minSize, RealFFTWork& work);
  ~RealFFT();
  RealFFT(const RealFFT&) = delete;
  RealFFT& operator=(const RealFFT&) = delete;

  static std::ptrdiff_t sizeFor(std::ptrdiff_t minSize);
  // Destroys the plans of the sizes no instance uses now (those of a 2^20-point transform hold
  // about 9 MB); they are made again when next needed, which takes about as long as one
  // transform of the size.
  static void releaseIdlePlans();

  std::ptrdiff_t n() const { return n_; }
  unsigned log2n() const { return log2n_; }

  // The signal is zero-padded or cut to n samples.
  Packed forward(std::span<const float> signal);
  void forward(std::span<const float> signal, std::span<float> re, std::span<float> im);

  // Takes n/2 values in each part (missing values read as 0); returns n samples. The output may
  // share memory with the input parts: they are read in full before anything is written.
  std::vector<float> inverse(std::span<const float> re, std::span<const float> im);
  void inverse(std::span<const float> re, std::span<const float> im, std::span<float> out);

 private:
  std::ptrdiff_t n_;
  unsigned log2n_;
  std::unique_ptr<RealFFTWork> ownWork_;  // none when the work is lent
  RealFFTWork* work_;
  std::shared_ptr<const RealFFTPlans> plans_;
};

}  // namespace ambio::platform
