#pragma once
// The latency the application adds between a program and the interface, measured end to end
// inside the test daemon: one player plays the same noise burst on two channels, the first linked
// straight to the interface's first channel, the second into the capture sink's second channel
// (through the application to the interface's second); one recorder hears both of the
// interface's channels. Whatever the interface itself adds is on both; the lag between them is
// the application's. Found by cross-correlation, so a cycle dropped on a loaded machine does not
// move it. Used by the streaming test and by bench_pipewire.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AudioFiles.h"

namespace ambio::test::addedlatency {

constexpr int kRate = 48000;
constexpr const char* kInterface = "virtual-interface-714";

// 0.3 s of silence, 0.25 s of noise at 0.3 RMS on both channels, 0.2 s of silence.
inline std::vector<float> burst() {
  const auto lead = static_cast<std::size_t>(0.3 * kRate), noise = static_cast<std::size_t>(0.25 * kRate);
  std::vector<float> frames((lead + noise + static_cast<std::size_t>(0.2 * kRate)) * 2, 0.0f);
  std::mt19937 rng(11);
  std::normal_distribution<float> n(0.0f, 0.3f);
  for (std::size_t i = lead; i < lead + noise; ++i) frames[2 * i] = frames[2 * i + 1] = n(rng);
  return frames;
}

// The lag (0 … maxLag frames) by which channel 1 of a stereo recording follows channel 0: the
// peak of their cross-correlation over the burst as channel 0 heard it; -1 without a burst.
inline long lagOf(const std::vector<float>& frames, long maxLag) {
  const long n = static_cast<long>(frames.size() / 2);
  const long from = onset(frames, 2, 0, 0.2f), length = static_cast<long>(0.25 * kRate);
  if (from < 0) return -1;
  long best = -1;
  double bestSum = 0;
  for (long lag = 0; lag <= maxLag; ++lag) {
    double sum = 0;
    for (long i = from; i < from + length && i + lag < n; ++i)
      sum += static_cast<double>(frames[2 * i]) * frames[2 * (i + lag) + 1];
    if (best < 0 || sum > bestSum) {
      best = lag;
      bestSum = sum;
    }
  }
  return best;
}

inline bool link(const QString& from, const QString& to) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start("pw-link", {from, to});
    if (p.waitForFinished(5000) && p.exitCode() == 0) return true;
    QThread::msleep(50);
  }
  return false;
}

// The input ports of a node, in the order pw-link lists them (by id, which is not their order:
// ids are reused).
inline QStringList inputPorts(const QString& node) {
  QProcess p;
  p.start("pw-link", {"-i"});
  p.waitForFinished(5000);
  QStringList ports;
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.trimmed().startsWith(node + ":")) ports << line.trimmed();
  return ports;
}

// The frames the application adds, or none (with the reason on stderr) when a part of the
// measurement failed. `tag` names this run's nodes and files.
inline std::optional<long> measure(const QTemporaryDir& dir, const std::string& captureSink, const QString& tag) {
  const QString wav = dir.filePath(tag + "-burst.wav"), rec = dir.filePath(tag + "-rec.wav");
  writeWav(wav.toStdString(), burst(), 2);
  const QString recName = "ambio-latency-rec-" + tag, playName = "ambio-latency-play-" + tag;
  QProcess recorder;
  recorder.start("pw-record", {"--target", "0", "-P", "{ node.name = " + recName + " }", "--format", "f32", "--channels", "2",
                               "--latency", "256", rec});
  if (!link(QString(kInterface) + ":monitor_FL", recName + ":input_FL") ||
      !link(QString(kInterface) + ":monitor_FR", recName + ":input_FR")) {
    std::fprintf(stderr, "%s: the recorder could not be linked\n", qPrintable(tag));
    recorder.kill();
    recorder.waitForFinished(5000);
    return std::nullopt;
  }
  // The capture sink's second channel, by number or by position.
  QString second;
  for (const QString& port : inputPorts(QString::fromStdString(captureSink)))
    if (port.endsWith("_2") || port.endsWith("_FR")) second = port;
  // An unlinked player is not run by the graph: nothing of the file is lost before its links.
  QProcess player;
  player.start("pw-play", {"--target", "0", "-P", "{ node.name = " + playName + " }", "--latency", "256", wav});
  const bool linked = !second.isEmpty() && link(playName + ":output_FL", QString(kInterface) + ":playback_FL") &&
                      link(playName + ":output_FR", second);
  player.waitForFinished(10000);
  recorder.terminate();
  recorder.waitForFinished(5000);
  if (!linked) {
    std::fprintf(stderr, "%s: the player could not be linked (capture sink's second channel: '%s')\n", qPrintable(tag),
                 qPrintable(second));
    return std::nullopt;
  }
  int channels = 0;
  const auto frames = readWav(rec.toStdString(), channels);
  if (channels != 2 || frames.size() < 2 * static_cast<std::size_t>(kRate) / 2) {
    std::fprintf(stderr, "%s: the recording holds %zu frames of %d channels\n", qPrintable(tag), frames.size() / 2, channels);
    return std::nullopt;
  }
  return lagOf(frames, 4 * 2048);
}

}  // namespace ambio::test::addedlatency
