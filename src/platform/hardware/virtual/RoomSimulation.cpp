#include "platform/hardware/virtual/RoomSimulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/fft/RealFFT.h"
#include "platform/hardware/virtual/ClockDomain.h"
#include "platform/hardware/virtual/OutputHistory.h"
#include "platform/hardware/virtual/RoomFilters.h"
#include "platform/math/Decibel.h"

namespace ambio::platform::hw {

namespace {

constexpr double kSpeedOfSoundMps = 343.0;
constexpr int kSincHalfWidth = 16;            // taps on each side of a fractional delay
constexpr std::int64_t kFieldFrames = 1 << 15;  // computed field kept for the microphone to read

std::int64_t floorToMultiple(std::int64_t x, std::int64_t step) {
  const std::int64_t q = x / step;
  return (q * step > x ? q - 1 : q) * step;
}
std::int64_t ceilToMultiple(std::int64_t x, std::int64_t step) { return -floorToMultiple(-x, step); }

// Uniform in [−1, 1), a function of the sample time alone (the splitmix64 finaliser).
float whiteNoiseAt(std::int64_t t) {
  std::uint64_t z = static_cast<std::uint64_t>(t) * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(z >> 32)) / 2147483648.0);
}

// The taps of a windowed-sinc (Blackman) fractional delay: taps[k] weighs the sample at
// k − kSincHalfWidth + 1 to read the signal `frac` (0 ≤ frac < 1) after sample 0. Normalised to
// sum to 1, so that low frequencies pass at exactly unit gain.
void sincTaps(double frac, double (&taps)[2 * kSincHalfWidth]) {
  double sum = 0;
  for (int k = 0; k < 2 * kSincHalfWidth; ++k) {
    const double x = static_cast<double>(k - kSincHalfWidth + 1) - frac;  // distance from the true centre
    const double sinc = x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / kSincHalfWidth) +
                     0.08 * std::cos(2 * std::numbers::pi * x / kSincHalfWidth);
    taps[k] = std::abs(x) >= kSincHalfWidth ? 0.0 : sinc * w;
    sum += taps[k];
  }
  for (auto& t : taps) t /= sum;
}

// Adds gain × a windowed-sinc impulse centred at `delay` samples.
void addFractionalImpulse(std::vector<float>& fir, double delay, double gain) {
  const auto centre = static_cast<std::int64_t>(std::floor(delay));
  double taps[2 * kSincHalfWidth];
  sincTaps(delay - static_cast<double>(centre), taps);
  for (int k = 0; k < 2 * kSincHalfWidth; ++k) {
    const std::int64_t index = centre + k - kSincHalfWidth + 1;
    if (index < 0) continue;
    if (index >= static_cast<std::int64_t>(fir.size())) fir.resize(static_cast<std::size_t>(index + 1), 0.0f);
    fir[static_cast<std::size_t>(index)] += static_cast<float>(gain * taps[k]);
  }
}

// The same taps tabulated at kPhases + 1 fractions (0, 1/kPhases, …, 1), so that reading the
// field between its samples costs a blend of two neighbouring rows and one dot product. The
// blend's error is below 1e-6 of full scale; the kernel is flat within ±0.01 dB to 20 kHz.
class SincTable {
 public:
  static constexpr int kPhases = 1024;
  static constexpr int kTaps = 2 * kSincHalfWidth;

  SincTable() {
    rows_.resize(static_cast<std::size_t>((kPhases + 1) * kTaps));
    for (int p = 0; p <= kPhases; ++p) {
      double taps[kTaps];
      sincTaps(static_cast<double>(p) / kPhases, taps);
      for (int k = 0; k < kTaps; ++k) rows_[static_cast<std::size_t>(p * kTaps + k)] = static_cast<float>(taps[k]);
    }
  }
  static const SincTable& instance() {
    static const SincTable table;
    return table;
  }

  // The taps for `frac` (0 ≤ frac < 1) into `out`.
  void taps(double frac, float (&out)[kTaps]) const {
    const double at = frac * kPhases;
    const int row = std::min(static_cast<int>(at), kPhases - 1);
    const auto mix = static_cast<float>(at - row);
    const float* a = rows_.data() + static_cast<std::ptrdiff_t>(row) * kTaps;
    const float* b = a + kTaps;
    for (int k = 0; k < kTaps; ++k) out[k] = a[k] + mix * (b[k] - a[k]);
  }

 private:
  std::vector<float> rows_;
};

}  // namespace

struct RoomSimulation::Impl {
  struct Path {
    int channel = 0;                      // 0-based physical output channel
    std::vector<Biquad> sections;         // colouring, modes, subwoofer low-pass
    std::vector<BiquadState> state;
    std::vector<float> fir;               // gain, polarity, distance, reflections
    std::vector<std::vector<float>> hRe, hIm;  // FIR partitions, packed spectra (halved)
    std::vector<std::vector<float>> xRe, xIm;  // spectra of the recent input blocks (a ring)
    std::vector<float> prev;              // the previous input block (overlap-save)
  };

  Rig::Room room;
  double rate;
  int outputChannels;
  int block;                              // B: partition and hop size
  int partitions = 0;
  std::vector<Path> paths;
  // The room's modes colour every path alike, so they run once, on the summed field.
  std::vector<Biquad> modes;
  std::vector<BiquadState> modeState;
  std::vector<int> wiring;                // output channel → channel actually driving that speaker (−1: dead)
  std::vector<float> volume;              // per output channel: the amplifier's gain, linear
  std::mutex wiringMutex;

  RealFFT fft;
  std::vector<float> input;               // 2B: previous block | current block
  std::vector<float> blockIn;             // B samples of one channel
  std::vector<float> re, im, accRe, accIm, out;
  std::int64_t ringIndex = 0;             // which slot of the spectrum rings is the newest

  std::vector<float> field;               // kFieldFrames, indexed by output sample time
  std::int64_t fieldBegin = 0, fieldEnd = 0;  // valid field samples
  bool started = false;

  double noiseAmplitude;

  Impl(const Rig::Room& r, double sampleRate, int channels, int blockFrames)
      : room(r), rate(sampleRate), outputChannels(channels), block(blockFrames), fft(2 * blockFrames) {
    for (int c = 0; c < outputChannels; ++c) wiring.push_back(c);
    volume.assign(static_cast<std::size_t>(outputChannels), 1.0f);
    // Uniform white noise of this RMS: amplitude·√3.
    noiseAmplitude = Decibel::toGain(room.noiseDb) * std::sqrt(3.0);
    for (const auto& m : room.modes) modes.push_back(design(m, rate));
    modeState.assign(modes.size(), BiquadState{});
    for (const auto& s : room.speakers) buildPath(s);
    const int half = block + 1;
    for (auto& p : paths) {
      p.prev.assign(static_cast<std::size_t>(block), 0.0f);
      p.xRe.assign(static_cast<std::size_t>(partitions), std::vector<float>(static_cast<std::size_t>(half), 0.0f));
      p.xIm = p.xRe;
    }
    input.assign(static_cast<std::size_t>(2 * block), 0.0f);
    blockIn.assign(static_cast<std::size_t>(block), 0.0f);
    re.assign(static_cast<std::size_t>(block), 0.0f);
    im = accRe = accIm = re;
    out.assign(static_cast<std::size_t>(2 * block), 0.0f);
    field.assign(static_cast<std::size_t>(kFieldFrames), 0.0f);
  }

  void buildPath(const Rig::Speaker& s) {
    if (s.channel < 1 || s.channel > outputChannels) return;
    Path p;
    p.channel = s.channel - 1;
    for (const auto& c : s.colouring) p.sections.push_back(design(c, rate));
    if (s.lowPassHz > 0) {
      // Fourth-order Butterworth: two second-order sections.
      p.sections.push_back(design({Rig::Section::Type::lowPass, s.lowPassHz, 0, 0.54119610}, rate));
      p.sections.push_back(design({Rig::Section::Type::lowPass, s.lowPassHz, 0, 1.30656296}, rate));
    }
    p.state.assign(p.sections.size(), BiquadState{});
    const double sign = s.invert ? -1.0 : 1.0;
    const double gain = sign * Decibel::toGain(s.gainDb);
    addFractionalImpulse(p.fir, s.distanceM / kSpeedOfSoundMps * rate, gain);
    for (const auto& r : s.reflections) {
      const double g = gain * Decibel::toGain(r.gainDb) * (r.invert ? -1.0 : 1.0);
      addFractionalImpulse(p.fir, (s.distanceM + r.extraDistanceM) / kSpeedOfSoundMps * rate, g);
    }
    // Partition the FIR into blocks of B, each zero-padded to 2B and transformed once.
    const int count = static_cast<int>((p.fir.size() + static_cast<std::size_t>(block) - 1) / static_cast<std::size_t>(block));
    partitions = std::max(partitions, count);
    std::vector<float> padded(static_cast<std::size_t>(2 * block));
    for (int k = 0; k < count; ++k) {
      std::fill(padded.begin(), padded.end(), 0.0f);
      for (int i = 0; i < block; ++i) {
        const std::size_t at = static_cast<std::size_t>(k * block + i);
        if (at < p.fir.size()) padded[static_cast<std::size_t>(i)] = p.fir[at];
      }
      std::vector<float> hr(static_cast<std::size_t>(block)), hi(static_cast<std::size_t>(block));
      fft.forward(padded, hr, hi);
      // The packed forward transform is twice the DFT on both sides of the product.
      for (auto& v : hr) v *= 0.5f;
      for (auto& v : hi) v *= 0.5f;
      p.hRe.push_back(std::move(hr));
      p.hIm.push_back(std::move(hi));
    }
    paths.push_back(std::move(p));
  }

  void reset(std::int64_t at) {
    for (auto& p : paths) {
      std::fill(p.state.begin(), p.state.end(), BiquadState{});
      for (auto& v : p.xRe) std::fill(v.begin(), v.end(), 0.0f);
      for (auto& v : p.xIm) std::fill(v.begin(), v.end(), 0.0f);
      p.prev.assign(static_cast<std::size_t>(block), 0.0f);
    }
    std::fill(modeState.begin(), modeState.end(), BiquadState{});
    fieldBegin = fieldEnd = floorToMultiple(at, block);  // the blocks' fixed grid
    started = true;
  }

  // Computes the field for output sample times fieldEnd..fieldEnd+B from what was played.
  void processBlock(const OutputHistory& played) {
    std::vector<int> wires;
    std::vector<float> gains;
    {
      std::lock_guard guard(wiringMutex);
      wires = wiring;
      gains = volume;
    }
    const std::int64_t from = fieldEnd;
    std::fill(accRe.begin(), accRe.end(), 0.0f);
    std::fill(accIm.begin(), accIm.end(), 0.0f);
    if (partitions == 0) {
      for (int i = 0; i < block; ++i) field[static_cast<std::size_t>((from + i) & (kFieldFrames - 1))] = 0.0f;
      fieldEnd = from + block;
      fieldBegin = std::max(fieldBegin, fieldEnd - kFieldFrames);
      return;
    }
    ringIndex = (ringIndex + 1) % partitions;
    for (auto& p : paths) {
      const int source = wires[static_cast<std::size_t>(p.channel)];
      if (source >= 0) played.read(source, from, block, blockIn.data());
      else std::fill(blockIn.begin(), blockIn.end(), 0.0f);
      if (const float g = gains[static_cast<std::size_t>(p.channel)]; g != 1.0f)
        for (auto& x : blockIn) x *= g;
      for (std::size_t k = 0; k < p.sections.size(); ++k) p.sections[k].process(p.state[k], blockIn.data(), block);
      // Overlap-save input: the previous block, then this one.
      std::copy(p.prev.begin(), p.prev.end(), input.begin());
      std::copy(blockIn.begin(), blockIn.end(), input.begin() + block);
      p.prev.assign(blockIn.begin(), blockIn.end());
      auto& xr = p.xRe[static_cast<std::size_t>(ringIndex)];
      auto& xi = p.xIm[static_cast<std::size_t>(ringIndex)];
      fft.forward(input, xr, xi);
      for (std::size_t k = 0; k < p.hRe.size(); ++k) {
        const auto slot = static_cast<std::size_t>((ringIndex - static_cast<std::int64_t>(k) + partitions) % partitions);
        multiplyAdd(p.xRe[slot], p.xIm[slot], p.hRe[k], p.hIm[k]);
      }
    }
    fft.inverse(accRe, accIm, out);
    for (std::size_t k = 0; k < modes.size(); ++k) modes[k].process(modeState[k], out.data() + block, block);
    for (int i = 0; i < block; ++i) field[static_cast<std::size_t>((from + i) & (kFieldFrames - 1))] = out[static_cast<std::size_t>(block + i)];
    fieldEnd = from + block;
    fieldBegin = std::max(fieldBegin, fieldEnd - kFieldFrames);
  }

  // acc += x · h in the packed layout: bin 0 holds DC in re and Nyquist in im, both real.
  void multiplyAdd(const std::vector<float>& xr, const std::vector<float>& xi, const std::vector<float>& hr,
                   const std::vector<float>& hi) {
    accRe[0] += xr[0] * hr[0];
    accIm[0] += xi[0] * hi[0];
    for (int k = 1; k < block; ++k) {
      const auto i = static_cast<std::size_t>(k);
      accRe[i] += xr[i] * hr[i] - xi[i] * hi[i];
      accIm[i] += xr[i] * hi[i] + xi[i] * hr[i];
    }
  }

  float fieldAt(std::int64_t t) const {
    if (t < fieldBegin || t >= fieldEnd) return 0.0f;
    return field[static_cast<std::size_t>(t & (kFieldFrames - 1))];
  }

  float noiseAt(std::int64_t micSample) const {
    return static_cast<float>(noiseAmplitude * static_cast<double>(whiteNoiseAt(micSample)));
  }

  // Where on the output's grid the sound recorded at mic sample time t was played: it reached
  // the microphone inputLatency earlier, and left the speaker outputLatency after its output
  // sample time.
  struct Span {
    double d0, d1;             // output positions of micFrom and micFrom + frames
    std::int64_t first, last;  // field samples the interpolation reads: [first, last)
  };
  static Span span(const ClockDomain& outputClock, double outputLatencyFrames, const ClockDomain& micClock,
                   double inputLatencyFrames, std::int64_t micFrom, int frames) {
    auto outputPosition = [&](double micSample) {
      return outputClock.sampleAt(micClock.hostAt(micSample - inputLatencyFrames)) - outputLatencyFrames;
    };
    Span s;
    s.d0 = outputPosition(static_cast<double>(micFrom));
    s.d1 = outputPosition(static_cast<double>(micFrom + frames));
    s.first = static_cast<std::int64_t>(std::floor(s.d0)) - kSincHalfWidth;
    s.last = static_cast<std::int64_t>(std::floor(s.d1)) + kSincHalfWidth + 1;
    return s;
  }
};

RoomSimulation::RoomSimulation(const Rig::Room& room, double sampleRate, int outputChannels, int outputBufferFrames) {
  int block = 512;
  while (block > 16 && block > outputBufferFrames) block /= 2;
  impl_ = std::make_unique<Impl>(room, sampleRate, outputChannels, block);
}

RoomSimulation::~RoomSimulation() = default;

void RoomSimulation::addWiringFault(const Rig::Fault& fault) {
  std::lock_guard guard(impl_->wiringMutex);
  auto& w = impl_->wiring;
  auto valid = [&](int c) { return c >= 1 && c <= static_cast<int>(w.size()); };
  if (fault.kind == Rig::FaultKind::deadChannel && !fault.channels.empty() && valid(fault.channels[0])) {
    w[static_cast<std::size_t>(fault.channels[0] - 1)] = -1;
  } else if (fault.kind == Rig::FaultKind::swapChannels && fault.channels.size() == 2 && valid(fault.channels[0]) &&
             valid(fault.channels[1])) {
    std::swap(w[static_cast<std::size_t>(fault.channels[0] - 1)], w[static_cast<std::size_t>(fault.channels[1] - 1)]);
  }
}

void RoomSimulation::setVolume(int channel, double volumeDb) {
  std::lock_guard guard(impl_->wiringMutex);
  if (channel >= 1 && channel <= static_cast<int>(impl_->volume.size()))
    impl_->volume[static_cast<std::size_t>(channel - 1)] = static_cast<float>(Decibel::toGain(volumeDb));
}

int RoomSimulation::impulseLength() const {
  std::size_t longest = 0;
  for (const auto& p : impl_->paths) longest = std::max(longest, p.fir.size());
  return static_cast<int>(longest);
}

int RoomSimulation::blockFrames() const { return impl_->block; }

void RoomSimulation::render(const OutputHistory& played, const ClockDomain& outputClock, double outputLatencyFrames,
                            const ClockDomain& micClock, double inputLatencyFrames, std::int64_t micFrom, int frames,
                            float* out) {
  auto& m = *impl_;
  const auto [d0, d1, first, last] = Impl::span(outputClock, outputLatencyFrames, micClock, inputLatencyFrames, micFrom, frames);
  // A first call, or a jump the field cannot bridge, starts the room afresh early enough for
  // the longest path to fill in.
  if (!m.started || first < m.fieldBegin || first > m.fieldEnd + kFieldFrames / 2)
    m.reset(first - impulseLength() - m.block);
  while (m.fieldEnd < last && m.fieldEnd + m.block <= played.end()) m.processBlock(played);

  // The field read between its samples through the band-limited kernel: a microphone on its own
  // clock hears the room flat to 20 kHz whatever the phase between the two clocks.
  const auto& table = SincTable::instance();
  float taps[SincTable::kTaps];
  const double step = (d1 - d0) / frames;
  for (int j = 0; j < frames; ++j) {
    const double d = d0 + step * j;
    const auto i = static_cast<std::int64_t>(std::floor(d));
    table.taps(d - static_cast<double>(i), taps);
    float y = 0;
    const std::int64_t from = i - kSincHalfWidth + 1;
    for (int k = 0; k < SincTable::kTaps; ++k) y += taps[k] * m.fieldAt(from + k);
    out[j] = y + m.noiseAt(micFrom + j);
  }
}

std::int64_t RoomSimulation::playedNeeded(const ClockDomain& outputClock, double outputLatencyFrames,
                                          const ClockDomain& micClock, double inputLatencyFrames, std::int64_t micFrom,
                                          int frames) const {
  const auto s = Impl::span(outputClock, outputLatencyFrames, micClock, inputLatencyFrames, micFrom, frames);
  return ceilToMultiple(s.last, impl_->block);
}

}  // namespace ambio::platform::hw
