#pragma once
// A program playing into the default output, as any program following the default does
// (pw-play, linked by WirePlumber), heard at the interface through its
// monitor ports, linked by the test itself into a recorder of its own, one port each.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "platform/hardware/pipewire/AudioFiles.h"
#include "platform/hardware/pipewire/PipeWireFixture.h"
#include "platform/hardware/pipewire/PortRecorder.h"

namespace ambio::test {

// pw-link, tried again while the ports are not there yet (up to 5 s).
inline bool linkPorts(const std::string& from, const std::string& to) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (QProcess::execute("pw-link", {QString::fromStdString(from), QString::fromStdString(to)}) == 0) return true;
    QThread::msleep(50);
  }
  return false;
}

// Plays `file` (interleaved, `fileChannels` channels of the WAV speaker mask `speakerMask`, 0 for
// none) into the default output and returns what the interface's channels carried meanwhile,
// interleaved in the order of `monitorPositions` (the names of its monitor ports: "FL", …).
// `whilePlaying`, when given, runs once the player has started, beside the recording.
inline std::vector<float> playToDefaultAndRecord(const QTemporaryDir& dir, const std::string& interface,
                                                 const std::vector<std::string>& monitorPositions,
                                                 const std::vector<float>& file, int fileChannels,
                                                 std::uint32_t speakerMask,
                                                 const std::function<void(const PortRecorder&)>& whilePlaying = {}) {
  const std::string wav = dir.filePath("program.wav").toStdString();
  EXPECT_TRUE(writeWav(wav, file, fileChannels, 48000, speakerMask));
  const int channels = static_cast<int>(monitorPositions.size());
  PortRecorder recorder("ambio-test-interface", channels);
  for (int c = 0; c < channels; ++c)
    EXPECT_TRUE(linkPorts(interface + ":monitor_" + monitorPositions[static_cast<std::size_t>(c)], recorder.port(c)))
        << runOutput("pw-link -io");
  recorder.start();
  QProcess player;
  player.start("pw-play", {QString::fromStdString(wav)});
  if (whilePlaying) whilePlaying(recorder);
  EXPECT_TRUE(player.waitForFinished(15000)) << "pw-play did not finish; links:\n" << runOutput("pw-link -l");
  EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
  auto frames = recorder.stop();
  // Kept beside the program, for a failing test to be looked into.
  writeWav(dir.filePath("interface.wav").toStdString(), frames, channels);
  return frames;
}

// The first frame at which any of `channels` reaches `threshold`; -1 when none does.
inline long firstOnset(const std::vector<float>& frames, int channels, float threshold) {
  long start = -1;
  for (int c = 0; c < channels; ++c) {
    const long at = onset(frames, channels, c, threshold);
    if (at >= 0 && (start < 0 || at < start)) start = at;
  }
  return start;
}

}  // namespace ambio::test
