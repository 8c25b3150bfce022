#pragma once
// Small WAV helpers for the PipeWire tests: 32-bit float files written for pw-play and read
// back from pw-record.
#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ambio::test {

// Interleaved frames as a 32-bit float WAV file. With a speaker mask (WAVE_FORMAT_EXTENSIBLE's
// dwChannelMask: bit 0 front left, 1 front right, 2 centre, 3 LFE, 4–5 back, 9–10 side, 12 and 14
// top front, 15 and 17 top back) the channels are those speakers in bit order, as a player reads them.
inline bool writeWav(const std::string& path, const std::vector<float>& frames, int channels, int rate = 48000,
                     std::uint32_t speakerMask = 0) {
  QByteArray b;
  auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(frames.size() * 4);
  const std::uint32_t fmtSize = speakerMask ? 40 : 16;
  b.append("RIFF");
  u32(20 + fmtSize + bytes);
  b.append("WAVEfmt ");
  u32(fmtSize);
  u16(speakerMask ? 0xFFFE : 3);  // extensible, or IEEE float
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 4));
  u16(static_cast<std::uint16_t>(channels * 4));
  u16(32);
  if (speakerMask) {
    u16(22);
    u16(32);
    u32(speakerMask);
    // The IEEE float subformat GUID.
    const unsigned char guid[16] = {3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
    b.append(reinterpret_cast<const char*>(guid), 16);
  }
  b.append("data");
  u32(bytes);
  b.append(reinterpret_cast<const char*>(frames.data()), static_cast<qsizetype>(bytes));
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

// The samples of a float WAV (any header chunks skipped), interleaved; empty when unreadable.
inline std::vector<float> readWav(const std::string& path, int& channels) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  channels = 0;
  qsizetype at = 12;
  while (at + 8 <= b.size()) {
    const QByteArray id = b.mid(at, 4);
    std::uint32_t size = 0;
    std::memcpy(&size, b.constData() + at + 4, 4);
    if (id == "fmt ") {
      std::uint16_t c = 0;
      std::memcpy(&c, b.constData() + at + 10, 2);
      channels = c;
    } else if (id == "data") {
      // A recording stopped by a signal may leave the size unwritten.
      const qsizetype n = std::min<qsizetype>(size == 0 || size == 0xFFFFFFFFu ? b.size() - at - 8 : size, b.size() - at - 8);
      std::vector<float> out(static_cast<std::size_t>(n / 4));
      std::memcpy(out.data(), b.constData() + at + 8, out.size() * 4);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

inline double rms(const std::vector<float>& frames, int channels, int channel, std::size_t from, std::size_t to) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = from; i < to && (i * channels + channel) < frames.size(); ++i, ++n) {
    const double s = frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
    sum += s * s;
  }
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// The median of each block's RMS over 480-frame blocks (ten periods of 1 kHz) starting at
// `blocks`: the level of what sounded.
inline double soundingLevel(const std::vector<float>& frames, int channels, int channel,
                            const std::vector<std::size_t>& blocks) {
  std::vector<double> levels;
  for (std::size_t b : blocks) levels.push_back(rms(frames, channels, channel, b, b + 480));
  if (levels.empty()) return 0.0;
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

// The same over every block from `from` to `to`: unmoved by a few stretches of silence an
// underrun may insert on a loaded machine.
inline double soundingLevel(const std::vector<float>& frames, int channels, int channel, std::size_t from,
                            std::size_t to) {
  std::vector<std::size_t> blocks;
  for (std::size_t b = from; b + 480 <= to; b += 480) blocks.push_back(b);
  return soundingLevel(frames, channels, channel, blocks);
}

// The RMS over the 480-frame blocks starting at `blocks`.
inline double rms(const std::vector<float>& frames, int channels, int channel, const std::vector<std::size_t>& blocks) {
  double sum = 0;
  for (std::size_t b : blocks) sum += std::pow(rms(frames, channels, channel, b, b + 480), 2);
  return blocks.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(blocks.size()));
}

// The frames in which every one of `carrying` (channels that carry a sine) is silent for at least
// `run` frames in a row: stretches of silence an underrun inserted on a loaded machine.
inline std::vector<bool> insertedSilence(const std::vector<float>& frames, int channels, const std::vector<int>& carrying,
                                         std::size_t run = 48) {
  const std::size_t n = frames.size() / static_cast<std::size_t>(channels);
  std::vector<bool> silent(n, false);
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    bool quiet = i < n;
    for (int c : carrying)
      if (quiet && std::fabs(frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]) > 1e-6f)
        quiet = false;
    if (quiet) continue;
    if (i - begin >= run) std::fill(silent.begin() + static_cast<std::ptrdiff_t>(begin), silent.begin() + static_cast<std::ptrdiff_t>(i), true);
    begin = i + 1;
  }
  return silent;
}

// The starts of the 480-frame blocks from `from` up to `to` that touch no frame of `skip` (and
// not the frame either side): the stretches a program sounded, wherever an underrun of it moved them.
inline std::vector<std::size_t> soundingBlocks(std::size_t from, std::size_t to, const std::vector<bool>& skip) {
  std::vector<std::size_t> blocks;
  to = std::min(to, skip.size());
  for (std::size_t b = from; b + 480 <= to; b += 480) {
    const auto lo = skip.begin() + static_cast<std::ptrdiff_t>(b > 0 ? b - 1 : 0);
    const auto hi = skip.begin() + static_cast<std::ptrdiff_t>(std::min(b + 481, skip.size()));
    if (std::find(lo, hi, true) == hi) blocks.push_back(b);
  }
  return blocks;
}

// The level in dB (re full-scale amplitude) of a sine of `hz` on `channel`: the median over 20 ms
// windows of one DFT bin. A frequency of whole fifties of Hz fills each window with whole periods,
// so other such sines add nothing to the bin. Windows that touch a stretch of `skip` (inserted
// silence, and the jump in phase after it) are left out.
inline double toneLevelDb(const std::vector<float>& frames, int channels, int channel, double hz, std::size_t from,
                          std::size_t to, const std::vector<bool>& skip, int rate = 48000) {
  const auto window = static_cast<std::size_t>(rate / 50);
  std::vector<double> levels;
  auto touchesSkip = [&](std::size_t w) {
    const auto lo = skip.begin() + static_cast<std::ptrdiff_t>(w > 0 ? w - 1 : 0);
    const auto hi = skip.begin() + static_cast<std::ptrdiff_t>(std::min(w + window + 1, skip.size()));
    return w + window > skip.size() || std::find(lo, hi, true) != hi;
  };
  for (std::size_t w = from; w + window <= to; w += window) {
    if (touchesSkip(w)) continue;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < window; ++i) {
      const std::size_t at = (w + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel);
      const double phase = 2 * M_PI * hz * static_cast<double>(i) / rate;
      re += frames[at] * std::cos(phase);
      im -= frames[at] * std::sin(phase);
    }
    const double amplitude = 2 * std::hypot(re, im) / static_cast<double>(window);
    levels.push_back(20 * std::log10(std::max(amplitude, 1e-20)));
  }
  if (levels.empty()) return -400.0;
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

// The first frame whose sample on `channel` reaches `threshold` in magnitude; -1 when none.
inline long onset(const std::vector<float>& frames, int channels, int channel, float threshold) {
  for (std::size_t i = 0; i * channels + channel < frames.size(); ++i)
    if (std::fabs(frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)]) >= threshold)
      return static_cast<long>(i);
  return -1;
}

}  // namespace ambio::test
