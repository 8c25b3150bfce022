/*
 * Drives single plug-in instances through their life: creation from component codes, format and
 * size negotiation, allocation, and rendering of input that the unit pulls through a callback.
 * Creation reports failure by throwing, while the setters return false and rendering returns a
 * status, with 0 for success. Sizes have to be settled before allocation, and rendering is refused
 * until allocation is done. The last cases cover the plug-in's own interface and access to its
 * ports by index.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cmath>

#include "RenderHelper.h"
#include "TestPlugins.h"
#include "platform/plugins/AudioUnit.h"

using namespace ambio::platform;
using namespace ambio::testing;

namespace {

// `channels` must be the plug-in's own count, since both formats are refused otherwise. The frame
// limit is set first because allocation fixes it; 4096 is the largest accepted.
std::unique_ptr<AudioUnit> prepared(const char* uri, std::uint32_t channels) {
  auto unit = AudioUnit::instantiate(codesOf(uri), 48000);
  EXPECT_TRUE(unit->setMaximumFramesToRender(4096));
  EXPECT_TRUE(unit->setInputFormat({48000, channels}));
  EXPECT_TRUE(unit->setOutputFormat({48000, channels}));
  unit->allocateRenderResources();
  return unit;
}

std::string failureOf(const ComponentDescription& codes) {
  try {
    AudioUnit::instantiate(codes, 48000);
  } catch (const AudioUnitError& error) {
    // Only AudioUnitError is turned into text; any other exception escapes and fails the test.
    return error.localizedDescription();
  }
  return "no error";
}

}  // namespace

TEST(AudioUnitInstantiate, FailuresCarryASpanishDescription) {
  // This plug-in is in the catalogue and fails only when it is created, whereas the codes on the
  // next line match no installed component.
  EXPECT_EQ(failureOf(codesOf(kBrokenUri)), "el plugin no se pudo crear.");
  EXPECT_EQ(failureOf({kEffectType, 1, 2}), "el componente no está instalado.");
}

TEST(AudioUnitFormats, AcceptOnlyThePluginsOwnChannelCountAndRate) {
  auto mono = AudioUnit::instantiate(codesOf(kGainUri), 48000);
  EXPECT_EQ(mono->inputBusCount(), 1u);
  EXPECT_TRUE(mono->setInputFormat({48000, 1}));
  EXPECT_FALSE(mono->setInputFormat({48000, 2}));
  // The rate has to equal the 48000 given at creation, even though one channel is right for this
  // plug-in.
  EXPECT_FALSE(mono->setOutputFormat({44100, 1}));
  auto stereo = AudioUnit::instantiate(codesOf(kStereoUri), 48000);
  EXPECT_FALSE(stereo->setInputFormat({48000, 1}));
  EXPECT_TRUE(stereo->setInputFormat({48000, 2}));
  EXPECT_TRUE(stereo->setOutputFormat({48000, 2}));
}

TEST(AudioUnitFormats, MaximumFramesIsBoundedAndFixedOnceAllocated) {
  auto unit = AudioUnit::instantiate(codesOf(kGainUri), 48000);
  EXPECT_FALSE(unit->setMaximumFramesToRender(4097));
  EXPECT_FALSE(unit->setMaximumFramesToRender(0));
  EXPECT_TRUE(unit->setMaximumFramesToRender(512));
  unit->allocateRenderResources();
  EXPECT_FALSE(unit->setMaximumFramesToRender(256));
  // The refused 256 leaves the earlier value in force.
  EXPECT_EQ(unit->maximumFramesToRender(), 512u);
}

TEST(AudioUnitRender, GainPluginScalesThePulledInput) {
  auto unit = prepared(kGainUri, 1);
  auto result = renderOnce(*unit, {1.0f, -0.5f, 0.25f});
  ASSERT_EQ(result.status, 0);
  // The gain starts at 0.5. These products are exact in binary floating point, so they can be
  // compared without a tolerance.
  EXPECT_EQ(result.left, (std::vector<float>{0.5f, -0.25f, 0.125f}));
}

TEST(AudioUnitRender, ParameterChangesReachTheNextCycle) {
  auto unit = prepared(kGainUri, 1);
  // The unit is already allocated here, so the change must reach a running instance; an unknown
  // symbol is refused with false.
  EXPECT_TRUE(unit->setParameter("gain", 2.0f));
  EXPECT_FALSE(unit->setParameter("nope", 1.0f));
  EXPECT_EQ(unit->parameter("gain"), 2.0f);
  EXPECT_EQ(renderOnce(*unit, {1.0f}).left, std::vector<float>{2.0f});
}

TEST(AudioUnitRender, StereoPluginHearsBothInputsAndEveryPortIsConnected) {
  auto unit = prepared(kStereoUri, 2);
  auto result = renderOnce(*unit, {0.5f, -1.0f}, 2);
  ASSERT_EQ(result.status, 0);
  // Both inputs carry the same samples: 0.5 + 0.5 = 1.0 and -1.0 - 1.0 = -2.0. Hearing a single
  // channel would give half of that.
  EXPECT_EQ(result.left, (std::vector<float>{1.0f, -2.0f}));  // left = in L + in R
}

TEST(AudioUnitRender, RefusesWhatItWasNotPreparedFor) {
  auto unprepared = AudioUnit::instantiate(codesOf(kGainUri), 48000);
  EXPECT_EQ(renderOnce(*unprepared, {1.0f}).status, kAudioUnitErrUninitialized);
  auto unit = prepared(kGainUri, 1);
  // 4097 is one frame above what `prepared` asked for; the full 4096 must still render.
  EXPECT_EQ(renderOnce(*unit, std::vector<float>(4097, 1.0f)).status, kAudioUnitErrTooManyFrames);
  EXPECT_EQ(renderOnce(*unit, std::vector<float>(4096, 1.0f)).status, 0);
}

TEST(AudioUnitRender, OutputWithoutBufferIsServedFromTheUnitsOwn) {
  auto unit = prepared(kGainUri, 1);
  float input[2] = {1.0f, 1.0f};
  MonoFeed feed{{input, input + 2}, {}};
  // One channel of 8 bytes, which is two 4-byte float frames, with no memory behind it. The list
  // points at this struct, so the address the unit fills in can be read from `buffer` afterwards,
  // while the unit is alive.
  AudioBuffer buffer{1, 8, nullptr};
  AudioBufferList list{1, &buffer};
  AudioTimeStamp stamp{};
  std::uint32_t flags = 0;
  ASSERT_EQ(unit->render(&flags, &stamp, 2, 0, &list, {&MonoFeed::pull, &feed}), 0);
  ASSERT_NE(buffer.data, nullptr);
  EXPECT_EQ(buffer.data[1], 0.5f);
}

TEST(AudioUnitRender, DebianExampleAmplifierRuns) {
  auto unit = prepared(kDebianAmpUri, 1);
  // The gain is in decibels: 10^(-6.0206 / 20) is about 0.5, so an input of 1.0 comes out as 0.5.
  EXPECT_TRUE(unit->setParameter("gain", -6.0206f));
  auto result = renderOnce(*unit, std::vector<float>(64, 1.0f));
  ASSERT_EQ(result.status, 0);
  EXPECT_NEAR(result.left.back(), 0.5f, 1e-3);
}

TEST(AudioUnitEditor, FindsTheX11InterfaceButEmbedsNothingOffscreen) {
  auto gain = AudioUnit::instantiate(codesOf(kGainUri), 48000);
  // The interface is found from the plug-in's description, so it is reported even where no editor
  // can be shown.
  auto ui = gain->x11Ui();
  ASSERT_TRUE(ui);
  EXPECT_EQ(ui->uri, "https://tessaro.example/lv2/test-gain#ui");
  EXPECT_EQ(ui->typeUri, "http://lv2plug.in/ns/extensions/ui#X11UI");
  EXPECT_TRUE(QString::fromStdString(ui->binaryPath).endsWith("ambio_test_gain.lv2/ambio_test_gain_ui.so"));
  EXPECT_FALSE(gain->hasEditor());  // the tests run on the offscreen platform
  EXPECT_FALSE(AudioUnit::instantiate(codesOf(kStereoUri), 48000)->x11Ui());
}

TEST(AudioUnitEditor, ControlsAreReachedByPortIndexToo) {
  auto gain = AudioUnit::instantiate(codesOf(kGainUri), 48000);
  ASSERT_EQ(gain->portIndex("gain"), 2u);
  EXPECT_FALSE(gain->portIndex("missing"));
  gain->setControl(2, 1.5f);
  gain->setControl(0, 9.0f);  // an audio port: ignored
  // The list pairs port index with value and holds control inputs only, so the write to port 0
  // must leave no entry.
  EXPECT_EQ(gain->controlInputs(), (std::vector<std::pair<std::uint32_t, float>>{{2, 1.5f}}));
}
