// Also run under a Spanish locale: numbers keep their decimal point and minus sign.
#include <gtest/gtest.h>

#include "wizard/steps/SetupText.h"

namespace ambio::test {
namespace {

// The sentence is built from the number itself, not from the picker's options: 4 is not on offer
// but still gets a proper text. Only 1 has a wording of its own.
TEST(SetupText, PointsSentenceReadsTheStoredValue) {
  EXPECT_EQ(SetupText::pointsSentence(1), "Un solo punto: en tu posición de escucha.");
  EXPECT_EQ(SetupText::pointsSentence(5), "5 puntos alrededor de tu cabeza. El asistente te irá indicando cada uno.");
  EXPECT_EQ(SetupText::pointsSentence(4), "4 puntos alrededor de tu cabeza. El asistente te irá indicando cada uno.");
}

TEST(SetupText, PluginWarningNamesTheSpeakersByTheirRawNames) {
  // With no speakers there is no warning at all, rather than an empty text.
  EXPECT_FALSE(SetupText::pluginWarning({}));
  EXPECT_EQ(SetupText::pluginWarning({Speaker::L, Speaker::LFE}),
            "Tienes plugins activos en L, LFE. La calibración no los tiene en cuenta: si corrigen la sala, ponlos en "
            "bypass.");
}

TEST(SetupText, MicrophoneAndChannelOptions) {
  AudioDevice device;
  // The name goes into the option's text unchanged. With chained QString::arg() calls, for
  // instance, the number of inputs would land in the name's own %1.
  device.name = QStringLiteral("Mic %1 %s <b>");  // user text stays text
  device.inputChannels = 4;
  EXPECT_EQ(SetupText::microphoneOption(device), "Mic %1 %s <b> · 4 entradas");
  device.inputChannels = 1;
  EXPECT_EQ(SetupText::microphoneOption(device), "Mic %1 %s <b> · 1 entradas");
  EXPECT_EQ(SetupText::channelCount(device), 1);
  // A device that reports no inputs is still given one channel, so there is one to choose.
  device.inputChannels = 0;
  EXPECT_EQ(SetupText::channelCount(device), 1);
  EXPECT_EQ(SetupText::channelOption(3, std::nullopt), "3 · Entrada 3");
  // An empty channel name counts as a missing one and gets the numbered text.
  EXPECT_EQ(SetupText::channelOption(2, QString()), "2 · Entrada 2");
  EXPECT_EQ(SetupText::channelOption(1, QStringLiteral("Left %d")), "1 · Left %d");
}

TEST(SetupText, PickerOptionsAndTheSelectionOfStoredValues) {
  const auto freq = SetupText::frequencyOptions();
  ASSERT_EQ(freq.size(), 4u);
  EXPECT_EQ(freq[0].label, "500 Hz · solo la sala");
  EXPECT_EQ(freq[3].label, "20 kHz");
  // The stored value has to equal an option's value. 10000 is the third option, index 2, while
  // 5000 has no match and is not moved to the nearest one.
  EXPECT_EQ(SetupText::selectedIndex(freq, 10000.0), 2);
  EXPECT_EQ(SetupText::selectedIndex(freq, 5000.0), std::nullopt);
  const auto points = SetupText::pointOptions();
  EXPECT_EQ(points.size(), 4u);
  EXPECT_EQ(points[3].label, "9");
  EXPECT_EQ(SetupText::selectedIndex(points, 4), std::nullopt);
  EXPECT_EQ(SetupText::selectedIndex(SetupText::countdownOptions(), 5), 1);
  EXPECT_EQ(SetupText::selectedIndex(SetupText::countdownOptions(), 3), std::nullopt);
  EXPECT_EQ(SetupText::countdownOptions()[0].label, "No");
  EXPECT_EQ(SetupText::selectedIndex(SetupText::bandOptions(), 12), std::nullopt);
  EXPECT_EQ(SetupText::bandOptions()[1].label, "6");
  EXPECT_EQ(SetupText::curveName(TargetCurve::atmosMusic), "Música inmersiva");
  EXPECT_EQ(SetupText::curveDescription(TargetCurve::studio),
            "Plana con una caída suave de agudos (−2,5 dB a 20 kHz), más natural en la sala.");
}

TEST(SetupText, ReadoutsAreLocaleIndependent) {
  struct Case {
    double db;
    const char* mic;
    const char* level;
  };
  // Values round to whole dB, and the microphone readout shows a dash once that gives -120: -119.5
  // becomes a dash, -118.6 still reads -119. The level readout has no such floor. -0.4 rounds to 0
  // and must not keep its minus sign.
  const Case cases[] = {
      {-120, "—", "-120 dBFS"},
      {-119.5, "—", "-120 dBFS"},
      {-118.6, "-119 dBFS", "-119 dBFS"},
      {-20, "-20 dBFS", "-20 dBFS"},
      {-0.4, "0 dBFS", "0 dBFS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetupText::micLevelReadout(c.db), QString::fromUtf8(c.mic)) << c.db;
    EXPECT_EQ(SetupText::levelReadout(c.db), QString::fromUtf8(c.level)) << c.db;
  }
  // Each figure is rounded by itself. The SNR comes from 59.2 and reads 59, although the rounded
  // peak and noise beside it, -12 and -72, are 60 apart.
  Calibration::Probe probe{-12.4, -71.6, 59.2, true, QStringLiteral("Bien")};
  EXPECT_EQ(SetupText::probeFigures(probe), "Pico -12 dBFS · ruido -72 dBFS · SNR 59 dB");
  EXPECT_EQ(SetupText::calibrationPoints(12), "12 puntos");
}

}  // namespace
}  // namespace ambio::test
