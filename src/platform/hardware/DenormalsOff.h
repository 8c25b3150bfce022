#pragma once
// Flush-to-zero and denormals-are-zero for the scope of one real-time cycle, the previous mode
// restored after. Filter states decaying towards silence otherwise pass through denormal
// numbers, which cost the processor tens of times more per operation: an idle chain would take
// longer than a playing one. Real-time safe: two register writes, nothing else.
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace ambio::platform::hw {

class DenormalsOff {
 public:
#if defined(__SSE__) || defined(__x86_64__)
  DenormalsOff() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~DenormalsOff() { _mm_setcsr(saved_); }
#elif defined(__aarch64__)
  DenormalsOff() noexcept {
    __asm__ volatile("mrs %0, fpcr" : "=r"(saved_));
    const unsigned long long on = saved_ | kFlushToZero;
    __asm__ volatile("msr fpcr, %0" : : "r"(on));
  }
  ~DenormalsOff() { __asm__ volatile("msr fpcr, %0" : : "r"(saved_)); }
#else
  DenormalsOff() noexcept = default;
#endif
  DenormalsOff(const DenormalsOff&) = delete;
  DenormalsOff& operator=(const DenormalsOff&) = delete;

 private:
#if defined(__SSE__) || defined(__x86_64__)
  static constexpr unsigned kFlushToZero = 0x8000;      // MXCSR FZ
  static constexpr unsigned kDenormalsAreZero = 0x0040;  // MXCSR DAZ
  unsigned saved_;
#elif defined(__aarch64__)
  static constexpr unsigned long long kFlushToZero = 1ull << 24;  // FPCR FZ (inputs too on AArch64)
  unsigned long long saved_ = 0;
#endif
};

}  // namespace ambio::platform::hw
