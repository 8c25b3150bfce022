/*
 * Loads small test plug-ins at 48 kHz and checks what a single instance does to one mono channel.
 * Each case builds a slot from a plug-in's URI, loads it and compares the samples that come back
 * from processing. Refused blocks and failed renders must return the input unchanged. Saved state
 * goes from one instance through a slot into the next, and a freed unit is counted through the
 * process-wide deferred release queue.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "audio/plugins/PluginInstance.h"
#include "platform/defaults/PropertyList.h"
#include "platform/plugins/TestPlugins.h"
#include "platform/sync/DeferredRelease.h"

using namespace ambio;
using namespace ambio::testing;

namespace {

// Carries no saved state, so a plug-in loaded from it starts at its defaults unless the test sets
// one.
PluginSlot slotFor(const char* uri, const char* name = "Efecto") {
  auto codes = codesOf(uri);
  PluginSlot slot;
  slot.type = codes.type;
  slot.subType = codes.subType;
  slot.manufacturer = codes.manufacturer;
  slot.name = QString::fromUtf8(name);
  return slot;
}

// process works in place, so the signal is taken by value: the caller's samples stay as they were
// and the changed copy is returned.
std::vector<float> processed(PluginInstance& instance, std::vector<float> signal) {
  instance.process(signal.data(), static_cast<int>(signal.size()));
  return signal;
}

// An empty result means the load succeeded. Only AudioUnitError is turned into text; another
// exception type would escape and fail the test.
QString loadFailure(const PluginSlot& slot) {
  try {
    PluginInstance::load(slot, 48000);
  } catch (const platform::AudioUnitError& error) {
    return pluginLoadFailureText(slot.name, QString::fromStdString(error.localizedDescription()));
  }
  return {};
}

}  // namespace

TEST(PluginInstance, MonoGainIsHeardOnTheChannel) {
  auto gain = PluginInstance::load(slotFor(kGainUri), 48000);
  EXPECT_EQ(gain->channels(), 1u);
  EXPECT_FALSE(gain->bypass.load());
  EXPECT_EQ(gain->unit().maximumFramesToRender(), 4096u);
  EXPECT_EQ(processed(*gain, {1.0f, -0.5f}), (std::vector<float>{0.5f, -0.25f}));
}

TEST(PluginInstance, StereoEffectHearsTheChannelOnBothInputsAndReturnsOnlyItsLeft) {
  auto stereo = PluginInstance::load(slotFor(kStereoUri), 48000);
  EXPECT_EQ(stereo->channels(), 2u);
  // left = in L + in R, right = in L − in R: the channel hears twice its signal.
  EXPECT_EQ(processed(*stereo, {0.25f, -1.0f}), (std::vector<float>{0.5f, -2.0f}));
}

TEST(PluginInstance, RefusesMoreThan4096FramesAndLeavesTheSignal) {
  auto gain = PluginInstance::load(slotFor(kGainUri), 48000);
  // One frame over the maximum comes back untouched. The same instance then halves a full block of
  // 4096, so a refusal does not disable it.
  EXPECT_EQ(processed(*gain, std::vector<float>(4097, 1.0f)), std::vector<float>(4097, 1.0f));
  EXPECT_EQ(processed(*gain, std::vector<float>(4096, 1.0f)), std::vector<float>(4096, 0.5f));
}

TEST(PluginInstance, FailedRenderLeavesTheSignalDry) {
  // A unit without render resources fails every render call.
  auto unit = platform::AudioUnit::instantiate(codesOf(kGainUri), 48000);
  PluginInstance instance(slotFor(kGainUri), std::move(unit), 1);
  EXPECT_EQ(processed(instance, {0.75f, 0.5f}), (std::vector<float>{0.75f, 0.5f}));
}

TEST(PluginInstance, LoadFailuresBecomeTheSentence) {
  auto missing = slotFor(kGainUri, "Perdido");
  // Flipping the lowest bit leaves codes that match no installed component, which gives a
  // different sentence from a component that is found but cannot be created.
  missing.subType ^= 1;
  EXPECT_EQ(loadFailure(slotFor(kBrokenUri, "Roto")), QString::fromUtf8("No se pudo cargar Roto: el plugin no se pudo crear."));
  EXPECT_EQ(loadFailure(missing), QString::fromUtf8("No se pudo cargar Perdido: el componente no está instalado."));
}

TEST(PluginInstance, SavedStateIsABinaryPropertyListThatRestores) {
  auto memo = PluginInstance::load(slotFor(kStateUri), 48000);
  processed(*memo, {1.0f});  // level 1 → 0.5
  auto state = memo->savedState();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->startsWith("bplist00"));
  auto slot = slotFor(kStateUri);
  slot.state = state;
  auto restored = PluginInstance::load(slot, 48000);
  // A unit at its default returns 1.0 here, so 0.5 shows that the level came from the slot's
  // state.
  EXPECT_EQ(processed(*restored, {1.0f}), std::vector<float>{0.5f});
  EXPECT_EQ(restored->slot().state, state);
}

TEST(PluginInstance, UnreadableOrOversizedStateStartsFromTheDefault) {
  auto memo = PluginInstance::load(slotFor(kStateUri), 48000);
  processed(*memo, {1.0f});
  // Taken after processing, so it differs from the default. If the truncated half were somehow
  // restored, the result could be told apart.
  const QByteArray good = *memo->savedState();
  // The padding alone is as long as the cap, so the encoded dictionary around it is certain to
  // exceed it.
  QByteArray padded = platform::PropertyList::toBinary(platform::DefaultsDictionary{
      {"pad", QByteArray(PluginInstance::kMaxSavedStateBytes, 'x')}});
  struct Case {
    const char* name;
    QByteArray state;
  } cases[] = {
      {"not a property list", QByteArray("not a plist")},
      {"a property list but no dictionary", platform::PropertyList::toBinary(platform::DefaultsValue("text"))},
      {"truncated", good.left(good.size() / 2)},
      {"over the size cap", padded},
  };
  for (const auto& c : cases) {
    auto slot = slotFor(kStateUri);
    slot.state = c.state;
    auto instance = PluginInstance::load(slot, 48000);
    // Load must neither throw nor keep part of the state: 1.0 in gives 1.0 out, the default level.
    EXPECT_EQ(processed(*instance, {1.0f}), std::vector<float>{1.0f}) << c.name;
  }
}

TEST(PluginInstance, TheUnitIsFreedOnlyWhenReleasedWorkIsDrained) {
  // Empties what earlier tests left in the queue, so that the count below covers this unit alone.
  platform::DeferredRelease::drain();
  auto gain = PluginInstance::load(slotFor(kGainUri), 48000);
  gain.reset();  // as the render thread may do when it drops the last chain holding it
  EXPECT_EQ(platform::DeferredRelease::drain(), 1u);
}

TEST(PluginInstance, DebianExampleLoadsAndPlaysAtItsDefaultGain) {
  // The slot has no state, so the gain stays at its default: 0 dB is a factor of 1 and 0.5 comes
  // back as 0.5.
  auto amp = PluginInstance::load(slotFor(kDebianAmpUri), 48000);
  EXPECT_EQ(amp->channels(), 1u);
  EXPECT_EQ(processed(*amp, {0.5f}), std::vector<float>{0.5f});  // 0 dB
}
