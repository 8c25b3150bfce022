/*
 * Pins the pure functions that turn a speaker configuration, a capture state, engine statistics
 * and device lists into what the console's header and footer display. Most tests run a table of
 * inputs against expected texts, colours or controls, with no widget, audio engine or shared state
 * involved. The header bar picks a level from its width, 0 being the roomiest and 2 the tightest,
 * and that level then selects texts, spacing and widths. The footer functions read the same
 * configuration to decide which error is shown and whether a retry is offered.
 */
#include <gtest/gtest.h>

#include "shell/console/FooterDecisions.h"
#include "shell/console/HeaderDecisions.h"
#include "shell/kit/Theme.h"

namespace ambio {
namespace {

namespace D = HeaderDecisions;
namespace F = FooterDecisions;
using State = OutputEngine::CaptureState;

// The uid "dev" is the one the device lists below reuse, so this configuration matches an entry
// there. Passing false keeps the configuration but turns system audio processing off, which the
// header and the footer treat much like having no configuration.
SpeakerConfig configured(bool processSystemAudio = true) {
  SpeakerConfig config;
  config.deviceUID = QStringLiteral("dev");
  config.processSystemAudio = processSystemAudio;
  return config;
}

// The first two rows show that the configuration is judged before the state: an active or failed
// capture still reads "Sin calibrar" when there is no configuration or it does not process system
// audio. The failure's own message never reaches the header, which says "Captura detenida"
// whatever the reason.
TEST(HeaderCapture, TextsAndColourForEveryState) {
  struct Case {
    std::optional<SpeakerConfig> config;
    State state;
    QString text, shortText;
    QColor color;
  } cases[] = {
      {std::nullopt, State::active(), "Sin calibrar", "Sin calibrar", Theme::faint},
      {configured(false), State::failed("x"), "Sin calibrar", "Sin calibrar", Theme::faint},
      {configured(), State::off(), "Captura apagada", "Captura off", Theme::faint},
      {configured(), State::starting(), "Preparando captura", "Mac…", Theme::warn},
      {configured(), State::waiting(), "Audio del Mac · en espera", "Mac…", Theme::accent},
      {configured(), State::active(), "Audio del Mac", "Mac", Theme::ok},
      {configured(), State::failed("Permiso denegado"), "Captura detenida", "Captura ✕", Theme::danger},
  };
  for (const auto& c : cases) {
    const D::CaptureLook look = D::capture(c.config, c.state);
    EXPECT_EQ(look.text, c.text);
    EXPECT_EQ(look.shortText, c.shortText) << c.text.toStdString();
    EXPECT_EQ(look.color, c.color) << c.text.toStdString();
    // Levels 0 and 1 share the long text; the short one replaces it at level 2.
    EXPECT_EQ(D::captureText(0, look), c.text);
    EXPECT_EQ(D::captureText(1, look), c.text);
    EXPECT_EQ(D::captureText(2, look), c.shortText);
  }
}

// The bottom of the scale is inclusive: -60 already reads as minus infinity, while -59.5 is still
// printed as a number. Values carry one decimal, so 6.04 becomes "6.0 dB".
TEST(HeaderVolume, ReadoutTextColourAndTooltip) {
  struct Case {
    double db;
    QString text;
  } texts[] = {{-200, "−∞"}, {-60, "−∞"}, {-59.5, "-59.5 dB"},
               {0, "0.0 dB"},  {6.04, "6.0 dB"}};
  for (const auto& c : texts) EXPECT_EQ(D::volumeText(c.db), c.text) << c.db;
  // Spells out the code points, the true minus sign U+2212 and infinity U+221E, so that a
  // look-alike hyphen in the table above could not pass unnoticed.
  EXPECT_EQ(D::volumeText(-60), QString::fromUtf8("\u2212\u221e"));

  // Mute outranks bypass for the colour, yet the tooltip ignores mute: the muted and bypassed row
  // is red but still explains the bypass. A matched bypass looks like normal operation, with the
  // plain colour and the plain tooltip.
  struct Colour {
    bool muted, bypass, matched;
    QColor color;
    const char* tip;
  } colours[] = {
      {false, false, false, Theme::text, "Volumen general"},
      {true, false, false, Theme::danger, "Volumen general"},
      {true, true, false, Theme::danger,
       "En bypass el volumen de la app no se aplica (como con la app cerrada)"},
      {false, true, false, Theme::faint,
       "En bypass el volumen de la app no se aplica (como con la app cerrada)"},
      {false, true, true, Theme::text, "Volumen general"},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(D::volumeColor(c.muted, c.bypass, c.matched), c.color)
        << c.muted << c.bypass << c.matched;
    EXPECT_EQ(D::volumeToolTip(c.bypass, c.matched), QString::fromUtf8(c.tip));
  }
}

TEST(HeaderLevel, TheWidestLevelThatFitsElseTheNarrowest) {
  // Ideal widths by level, widest first, so the result is an index into this array. An exact fit
  // counts: 1500 gives level 0 and 1499.5 drops to 1. An offer of 1100 misses 1200 and gives 2,
  // and anything under 1000 stays at 2 because no narrower level exists.
  const std::array<double, 3> ideal{1500, 1200, 1000};
  struct Case {
    double offered;
    int level;
  } cases[] = {{2000, 0}, {1500, 0}, {1499.5, 1}, {1200, 1}, {1100, 2}, {1000, 2}, {400, 2}, {0, 2}};
  for (const auto& c : cases) EXPECT_EQ(D::level(c.offered, ideal), c.level) << c.offered;
}

TEST(HeaderLevel, WhatChangesWithTheLevel) {
  EXPECT_EQ(D::spacing(0), 14);
  EXPECT_EQ(D::spacing(1), 10);
  EXPECT_EQ(D::spacing(2), 10);
  EXPECT_EQ(D::deviceNameWidth(0), 210);
  EXPECT_EQ(D::deviceNameWidth(1), 150);
  EXPECT_EQ(D::deviceNameWidth(2), 120);
  EXPECT_TRUE(D::buttonTexts(0));
  EXPECT_FALSE(D::buttonTexts(1));
  EXPECT_FALSE(D::buttonTexts(2));
  EXPECT_EQ(D::bypassText(1), QStringLiteral("Bypass · sin calibración"));
  EXPECT_EQ(D::bypassText(2), QStringLiteral("Bypass"));
  // The reassuring pill is given up at level 2 to save room, whereas the stopped one stays at
  // every level, since it reports a problem.
  EXPECT_EQ(D::outputPill(0, true), (D::Pill{"Salida activa", Theme::ok}));
  EXPECT_EQ(D::outputPill(1, true), (D::Pill{"Salida activa", Theme::ok}));
  EXPECT_EQ(D::outputPill(2, true), std::nullopt);
  for (int level = 0; level < 3; ++level) {
    EXPECT_EQ(D::outputPill(level, false), (D::Pill{"Salida detenida", Theme::danger})) << level;
  }
}

AudioDevice device(std::uint32_t id, const QString& uid, const QString& name, int outputs) {
  AudioDevice d;
  d.id = id;
  d.uid = uid;
  d.name = name;
  d.outputChannels = outputs;
  return d;
}

// The device with one output is dropped from the list, so entry 0 is the second device. The check
// mark comes from comparing uids with the configuration, and without one no entry is marked.
TEST(HeaderDevices, EntriesSkipSingleOutputDevicesAndMarkTheConfiguredOne) {
  const std::vector<AudioDevice> devices = {device(1, "a", "Uno", 1), device(2, "b", "Dos", 2),
                                            device(3, "dev", "Estudio", 8)};
  auto entries = D::deviceEntries(devices, configured());
  // Fatal on purpose, because the lines below index both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, QStringLiteral("Dos · 2 salidas"));
  EXPECT_FALSE(entries[0].checked);
  EXPECT_EQ(entries[1].text, QStringLiteral("Estudio · 8 salidas"));
  EXPECT_TRUE(entries[1].checked);
  for (const auto& e : D::deviceEntries(devices, std::nullopt)) EXPECT_FALSE(e.checked);
}

TEST(HeaderDevices, FaceValueAndCurrentDevice) {
  // Both devices carry the configured uid, which makes the search order visible: the earlier one
  // must win.
  const std::vector<AudioDevice> devices = {device(3, "dev", "Estudio", 8), device(4, "dev", "Otra", 8)};
  EXPECT_EQ(D::currentDevice(std::nullopt, devices), std::nullopt);
  ASSERT_TRUE(D::currentDevice(configured(), devices));
  EXPECT_EQ(D::currentDevice(configured(), devices)->name, QStringLiteral("Estudio")) << "first match";
  SpeakerConfig gone = configured();
  // A configured device that is no longer listed yields nothing instead of falling back to another
  // device.
  gone.deviceUID = QStringLiteral("unplugged");
  EXPECT_EQ(D::currentDevice(gone, devices), std::nullopt);

  // The first argument, when present, wins over the device's name, even with no device at all; the
  // prompt to choose appears when both are missing.
  EXPECT_EQ(D::deviceValue(std::nullopt, std::nullopt), QStringLiteral("Elegir…"));
  EXPECT_EQ(D::deviceValue(std::nullopt, devices[0]), QStringLiteral("Estudio"));
  EXPECT_EQ(D::deviceValue(QStringLiteral("Forzada"), devices[0]), QStringLiteral("Forzada"));
  EXPECT_EQ(D::deviceValue(QStringLiteral("Forzada"), std::nullopt), QStringLiteral("Forzada"));
  EXPECT_EQ(D::layoutValue(std::nullopt), QStringLiteral("—"));
  SpeakerConfig c = configured();
  c.layout = SpeakerLayout::s512;
  EXPECT_EQ(D::layoutValue(c), QStringLiteral("5.1.2"));
}

// With no configuration there is nothing to change, so the result is empty. With one but no
// device, the speaker settings are carried over as they are: L keeps channel 1 and the master
// level stays at -3 while the layout goes from 5.1 to 7.1.
TEST(HeaderLayoutChange, WithoutAListedDeviceOnlyTheLayoutChanges) {
  EXPECT_EQ(D::changeLayout(std::nullopt, std::nullopt, SpeakerLayout::s71), std::nullopt);
  SpeakerConfig c = configured();
  c.layout = SpeakerLayout::s51;
  c.settings[Speaker::L].channel = 1;
  c.masterDb = -3;
  auto next = D::changeLayout(c, std::nullopt, SpeakerLayout::s71);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->layout, SpeakerLayout::s71);
  EXPECT_EQ(next->settings, c.settings);
  EXPECT_EQ(next->masterDb, -3);
}

TEST(FooterError, EngineErrorWinsThenTheFailedCaptureWhileProcessing) {
  OutputEngine::Stats failed;
  failed.capture = State::failed("La captura falló");
  OutputEngine::Stats both = failed;
  both.lastError = "El motor se detuvo";
  OutputEngine::Stats engineOnly;
  engineOnly.lastError = "El motor se detuvo";
  // An error that is set but empty must count as no error, or the footer would show a blank
  // message.
  OutputEngine::Stats emptyError;
  emptyError.lastError = "";

  EXPECT_EQ(F::errorText(both, configured()), QStringLiteral("El motor se detuvo"));
  EXPECT_EQ(F::errorText(failed, configured()), QStringLiteral("La captura falló"));
  // A failed capture matters only while the configuration processes system audio; an engine error,
  // by contrast, is shown even with no configuration.
  EXPECT_EQ(F::errorText(failed, configured(false)), std::nullopt);
  EXPECT_EQ(F::errorText(failed, std::nullopt), std::nullopt);
  EXPECT_EQ(F::errorText(engineOnly, std::nullopt), QStringLiteral("El motor se detuvo"));
  EXPECT_EQ(F::errorText(emptyError, configured()), std::nullopt);
  EXPECT_EQ(F::errorText(OutputEngine::Stats{}, configured()), std::nullopt);

  // Text and retry are decided separately. Here the text shows the engine's error, while the retry
  // button is still offered for the failed capture and its tooltip carries the capture's message.
  // An engine error alone offers no retry.
  EXPECT_TRUE(F::showsRetry(both, configured()));
  EXPECT_EQ(F::retryToolTip(both), QStringLiteral("La captura falló")) << "the capture's sentence";
  EXPECT_FALSE(F::showsRetry(failed, configured(false)));
  EXPECT_FALSE(F::showsRetry(failed, std::nullopt));
  EXPECT_FALSE(F::showsRetry(engineOnly, configured()));
}

TEST(FooterControls, ApplyTooltipAndSystemOutputControl) {
  EXPECT_EQ(F::applyToolTip(std::nullopt),
            QStringLiteral("Escribe en la interfaz qué altavoz hay en cada salida, para que las apps "
                           "envíen el formato correcto"));
  EXPECT_EQ(F::applyToolTip(QStringLiteral("Listo")), QStringLiteral("Listo"));
  const AudioDevice d = device(7, "dev", "Estudio", 8);
  // The second argument is compared with the device's id, 7 here. Equal ids give the mark, a
  // different id or 0 gives the button, and no device gives neither.
  EXPECT_EQ(F::outputControl(std::nullopt, 7), F::OutputControl::none);
  EXPECT_EQ(F::outputControl(d, 7), F::OutputControl::mark);
  EXPECT_EQ(F::outputControl(d, 3), F::OutputControl::button);
  EXPECT_EQ(F::outputControl(d, 0), F::OutputControl::button);
}

}  // namespace
}  // namespace ambio
