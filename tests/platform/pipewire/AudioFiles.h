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

// Interleaved frames as a 32-bit float WAV file.
inline bool writeWav(const std::string& path, const std::vector<float>& frames, int channels, int rate = 48000) {
  QByteArray b;
  auto u32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(frames.size() * 4);
  b.append("RIFF");
  u32(36 + bytes);
  b.append("WAVEfmt ");
  u32(16);
  u16(3);  // IEEE float
  u16(static_cast<std::uint16_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * 4));
  u16(static_cast<std::uint16_t>(channels * 4));
  u16(32);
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

// The median over 480-frame blocks (ten periods of 1 kHz) of each block's RMS: the level of
// what sounded, unmoved by a few stretches of silence an underrun may insert on a loaded machine.
inline double soundingLevel(const std::vector<float>& frames, int channels, int channel, std::size_t from,
                            std::size_t to) {
  std::vector<double> blocks;
  for (std::size_t b = from; b + 480 <= to; b += 480) blocks.push_back(rms(frames, channels, channel, b, b + 480));
  if (blocks.empty()) return 0.0;
  std::nth_element(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(blocks.size() / 2), blocks.end());
  return blocks[blocks.size() / 2];
}

// The first frame whose sample on `channel` reaches `threshold` in magnitude; -1 when none.
inline long onset(const std::vector<float>& frames, int channels, int channel, float threshold) {
  for (std::size_t i = 0; i * channels + channel < frames.size(); ++i)
    if (std::fabs(frames[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)]) >= threshold)
      return static_cast<long>(i);
  return -1;
}

}  // namespace ambio::test
