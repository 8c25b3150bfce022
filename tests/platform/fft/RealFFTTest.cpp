/*
 * Checks a real FFT of power-of-two size whose spectrum comes as n/2 real and n/2 imaginary parts,
 * at twice the DFT's values. Slot 0 is shared: its real part holds bin 0 and its imaginary part
 * bin n/2. Forward results are compared with a direct sum, inverse results with the signal they
 * came from. The later tests cover what instances share: plans that outlive them until released,
 * and work buffers lent by the caller.
 */
#include "platform/fft/RealFFT.h"
#include "support/AllocatedBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using ambio::platform::RealFFT;

namespace {

std::vector<float> randomSignal(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(count);
  for (auto& v : x) v = dist(rng);
  return x;
}

// The packed layout computed the slow way, in double precision, from the DFT definition.
struct NaivePacked {
  std::vector<double> re, im;
};

NaivePacked naivePacked(const std::vector<float>& signal, std::size_t n) {
  NaivePacked p{std::vector<double>(n / 2), std::vector<double>(n / 2)};
  // Samples past the signal's end count as zero and those past n are ignored, the same padding and
  // cutting that forward must do.
  auto dft = [&](std::size_t k, double& xr, double& xi) {
    xr = xi = 0;
    for (std::size_t m = 0; m < n && m < signal.size(); ++m) {
      const double angle = -2.0 * std::numbers::pi * double(k) * double(m) / double(n);
      xr += signal[m] * std::cos(angle);
      xi += signal[m] * std::sin(angle);
    }
  };
  double xr, xi;
  // For a real signal, bins 0 and n/2 have no imaginary part, so xi is dropped for both and im[0]
  // is free to carry bin n/2.
  dft(0, xr, xi);
  p.re[0] = 2 * xr;
  dft(n / 2, xr, xi);
  p.im[0] = 2 * xr;
  for (std::size_t k = 1; k < n / 2; ++k) {
    dft(k, xr, xi);
    p.re[k] = 2 * xr;
    p.im[k] = 2 * xi;
  }
  return p;
}

}  // namespace

TEST(RealFFT, SizeIsSmallestPowerOfTwoAtLeastTwo) {
  // 32769 is 2^15 + 1, so it rounds up to 2^16 = 65536, while 0 and 1 are raised to 2.
  struct Case {
    std::ptrdiff_t minSize, n;
    unsigned log2n;
  } cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {3, 4, 2}, {1024, 1024, 10}, {32769, 65536, 16}};
  for (const auto& c : cases) {
    RealFFT fft(c.minSize);
    EXPECT_EQ(fft.n(), c.n) << c.minSize;
    EXPECT_EQ(fft.log2n(), c.log2n) << c.minSize;
  }
}

TEST(RealFFT, ForwardMatchesNaiveDftInPackedLayout) {
  struct Case {
    std::size_t signalLength, minSize;
  } cases[] = {{2, 2}, {8, 8}, {5, 16}, {1000, 1024}, {3000, 2048} /* cut to n */};
  for (const auto& c : cases) {
    const auto x = randomSignal(c.signalLength, 7u + unsigned(c.signalLength));
    RealFFT fft(std::ptrdiff_t(c.minSize));
    const auto n = std::size_t(fft.n());
    const auto got = fft.forward(x);
    const auto want = naivePacked(x, n);
    ASSERT_EQ(got.re.size(), n / 2);
    ASSERT_EQ(got.im.size(), n / 2);
    // The bins of a random signal grow like the square root of n, and the float rounding error
    // with them. For n = 1024 this allows 1e-4 * 32 + 1e-5, about 0.0032.
    const double tolerance = 1e-4 * std::sqrt(double(n)) + 1e-5;
    for (std::size_t k = 0; k < n / 2; ++k) {
      EXPECT_NEAR(got.re[k], want.re[k], tolerance) << "n=" << n << " k=" << k;
      EXPECT_NEAR(got.im[k], want.im[k], tolerance) << "n=" << n << " k=" << k;
    }
  }
}

TEST(RealFFT, UnitImpulseGivesFlatDoubledSpectrum) {
  RealFFT fft(64);
  // Only sample 0 adds to the sum, with factor 1, so each bin is 1 and its packed value 2.
  std::vector<float> impulse(64, 0.0f);
  impulse[0] = 1.0f;
  const auto p = fft.forward(impulse);
  EXPECT_FLOAT_EQ(p.re[0], 2.0f);  // DC
  EXPECT_FLOAT_EQ(p.im[0], 2.0f);  // Nyquist
  for (std::size_t k = 1; k < 32; ++k) {
    EXPECT_NEAR(p.re[k], 2.0f, 1e-6);
    EXPECT_NEAR(p.im[k], 0.0f, 1e-6);
  }
}

TEST(RealFFT, InverseOfForwardReturnsSignalPaddedOrCut) {
  for (std::size_t length : {2u, 7u, 1024u, 5000u}) {
    const auto x = randomSignal(length, unsigned(length));
    // Length 5000 is capped to n = 4096, so only its first 4096 samples return; length 7 rounds up
    // to n = 8, and the eighth sample must return as zero.
    RealFFT fft(std::ptrdiff_t(length > 4096 ? 4096 : length));
    const auto p = fft.forward(x);
    const auto y = fft.inverse(p.re, p.im);
    ASSERT_EQ(y.size(), std::size_t(fft.n()));
    for (std::size_t i = 0; i < y.size(); ++i) {
      const float want = i < x.size() ? x[i] : 0.0f;
      EXPECT_NEAR(y[i], want, 1e-5) << "length " << length << " i " << i;
    }
  }
}

TEST(RealFFT, InverseOfPackedSinusoidIsScaledByOneOverTwoN) {
  // A single packed bin of value 1 is half of X[k] = 1/2, i.e. x[m] = cos(2πkm/n) / n.
  RealFFT fft(16);
  std::vector<float> re(8, 0.0f), im(8, 0.0f);
  re[3] = 1.0f;
  const auto y = fft.inverse(re, im);
  for (std::size_t m = 0; m < 16; ++m)
    EXPECT_NEAR(y[m], std::cos(2 * std::numbers::pi * 3 * double(m) / 16) / 16, 1e-6) << m;
}

TEST(RealFFT, InstancesTransformConcurrently) {
  const auto x = randomSignal(4096, 3);
  RealFFT reference(4096);
  const auto want = reference.forward(x);
  std::vector<std::thread> threads;
  // Each thread counts in its own slot, so no lock is needed; the counts are read after the joins.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // The sizes cycle through 4096, 2048 and 1024. Only the rounds at 4096 can be compared
        // with the reference, and they must match it exactly.
        RealFFT fft(4096 >> (round % 3));  // also plans new sizes while others execute
        const auto got = fft.forward(x);
        if (fft.n() == 4096 && (got.re != want.re || got.im != want.im)) ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// A long transform's plans hold megabytes. Released, the plans no instance uses go; an instance
// alive meanwhile keeps its own and transforms on, and a new instance plans its size again.
TEST(RealFFT, ReleasingIdlePlansKeepsThoseInUse) {
  constexpr std::ptrdiff_t n = std::ptrdiff_t{1} << 20;
  const auto x = randomSignal(4096, 7);
  // Plans left idle by earlier tests go first; otherwise a plan of this size might already exist
  // and the growth measured below would not show.
  RealFFT::releaseIdlePlans();
  const std::size_t before = ambio::test::allocatedBytes();
  { RealFFT idle(n); }
  const std::size_t planned = ambio::test::allocatedBytes();
  EXPECT_GT(planned, before + (std::size_t{4} << 20)) << "the plans outlive their instance";
  RealFFT::releaseIdlePlans();
  EXPECT_LT(ambio::test::allocatedBytes(), before + (std::size_t{1} << 20)) << "released";

  RealFFT busy(n);
  const auto want = busy.forward(x);
  RealFFT::releaseIdlePlans();
  EXPECT_EQ(busy.forward(x).re, want.re) << "an instance's plans stay while it lives";
  RealFFT again(n);
  EXPECT_EQ(again.forward(x).im, want.im);
}

// Lent work buffers serve transforms of every size up to theirs, one after another, with the
// same results as an instance's own; they grow to a larger size and keep it.
TEST(RealFFT, LentWorkServesTransformsOneAfterAnotherAsOwnWorkDoes) {
  ambio::platform::RealFFTWork work;
  // The order matters: 64 runs in buffers made for 4096, 65536 makes them grow, 1024 uses a small
  // part of them, and the last 65536 finds them large enough.
  for (std::ptrdiff_t n : {4096, 64, 65536, 1024, 65536}) {
    const auto x = randomSignal(std::size_t(n) - 3, unsigned(n));  // zero-padded by the transform
    RealFFT own(n);
    RealFFT lent(n, work);
    const auto want = own.forward(x);
    const auto got = lent.forward(x);
    EXPECT_EQ(got.re, want.re) << n;
    EXPECT_EQ(got.im, want.im) << n;
    EXPECT_EQ(lent.inverse(got.re, got.im), own.inverse(want.re, want.im)) << n;
  }
  EXPECT_EQ(work.capacity(), 65536);
  const float* kept = work.real();
  { RealFFT smaller(8192, work); }
  EXPECT_EQ(work.real(), kept) << "a smaller transform keeps the buffers";
}
